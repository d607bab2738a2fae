/*
 * Pins down which addresses the HTTP client may contact. The first test goes through a table and
 * checks the decision made from the address text alone; the second also passes the socket address
 * of the connection. Both functions give a result only when they refuse, so an empty one means
 * allowed.
 */
#include "platform/http/UrlPolicy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

namespace {

TEST(UrlPolicy, WhichAddressesMayBeReached)
{
    const std::vector<std::pair<std::string, bool>> cases {
        { "https://api.example.com/zorvane2/NewDesign/SyncCoin.php", true },
        { "HTTPS://api.example.com/", true },
        { "http://127.0.0.1:8080/a.php", true },
        { "http://127.255.0.9/a.php", true },
        { "http://localhost/a.php", true },
        { "http://[::1]:9000/a.php", true },
        { "http://[::ffff:127.0.0.1]/a.php", true },
        { "http://api.example.com/a.php", false },
        { "http://128.0.0.1/a.php", false },
        { "http://126.255.255.255/a.php", false },
        { "http://127.0.0.1.nip.example/a.php", false },
        { "http://localhost.example/a.php", false },
        { "http://[::2]/a.php", false },
        { "http://[::ffff:10.0.0.1]/a.php", false },
        { "ftp://127.0.0.1/a", false },
        { "file:///etc/passwd", false },
        { "ws://127.0.0.1/", false },
        { "https://", false },
        { "not a url", false },
    };
    for (const auto& [url, allowed] : cases) {
        const auto refusal = platform::refusalFor(url);
        // The refusal's own text is added to the message, so a failing row shows why it was turned
        // down.
        EXPECT_EQ(!refusal.has_value(), allowed) << url << (refusal ? ": " + *refusal : "");
        if (refusal) {
            EXPECT_EQ(refusal->find("/a.php"), std::string::npos) << "a refusal names no path: " << *refusal;
        }
    }
}

TEST(UrlPolicy, ConnectionsOfPlainHttpMustStayOnThisMachine)
{
    sockaddr_in loopback {};
    loopback.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &loopback.sin_addr);
    sockaddr_in outside {};
    outside.sin_family = AF_INET;
    inet_pton(AF_INET, "192.0.2.1", &outside.sin_addr);
    sockaddr_in6 loopback6 {};
    loopback6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "::1", &loopback6.sin6_addr);
    // Both address families are passed as plain sockaddr, and only the family field tells them
    // apart, so it has to be set above.
    const auto* lo = reinterpret_cast<const sockaddr*>(&loopback);
    const auto* out = reinterpret_cast<const sockaddr*>(&outside);
    const auto* lo6 = reinterpret_cast<const sockaddr*>(&loopback6);

    EXPECT_FALSE(platform::refusalForConnection("http://localhost/a", lo));
    EXPECT_FALSE(platform::refusalForConnection("http://localhost/a", lo6));
    // A loopback name that leads off the machine (a proxy, a strange resolver).
    EXPECT_TRUE(platform::refusalForConnection("http://localhost/a", out));
    EXPECT_TRUE(platform::refusalForConnection("http://192.0.2.1/a", out));
    // A proxy on this machine does not make plain http to elsewhere fine.
    EXPECT_TRUE(platform::refusalForConnection("http://192.0.2.1/a", lo));
    // The limit applies to plain http; https may connect to a host off this machine.
    EXPECT_FALSE(platform::refusalForConnection("https://example.com/a", out));
}

} // namespace
