#include "tests/platform/LoopbackServer.h"

#include "platform/http/CurlHttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

namespace {

using platform::CurlHttpClient;
using platform::HttpResponse;
using testing_support::LoopbackServer;
using Reply = LoopbackServer::Reply;

// Pumps the way the frame loop does, until the result is handed over.
HttpResponse pumpUntilDone(CurlHttpClient& client, const engine::Pending<HttpResponse>& pending, double limitSeconds = 5)
{
    // The steady clock keeps the limit right even if the system time is changed during the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!pending.done() && std::chrono::steady_clock::now() < deadline) {
        client.pump();
        // Asked again after pumping, so that a result just handed over is returned without another
        // sleep.
        if (!pending.done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reported as a connection error so that tests expecting success fail; the "test:" prefix
    // tells it apart from the client's own texts.
    if (!pending.done())
        return HttpResponse { true, "test: no result in time", 0, "" };
    return pending.value();
}

LoopbackServer::Handler answer(std::string body, int status = 200)
{
    // Body and status are captured by copy because the handler is called long after this function
    // has returned. The last two flags select chunked sending and a server that leaves the client
    // waiting.
    return [body, status](const LoopbackServer::Request&) { return Reply { status, body, {}, false, false }; };
}

std::set<std::string> headerNames(const LoopbackServer::Request& request)
{
    // A set drops order and values, so comparisons fail on any missing or additional header name
    // but not on a different order.
    std::set<std::string> names;
    for (const auto& [name, value] : request.headers)
        names.insert(name);
    return names;
}

// Points libcurl's proxy variables at a recording server for one test: a
// request that slipped past the address check would show up there.
class ProxyTrap {
public:
    ProxyTrap() : server_(answer("trapped"))
    {
        // The plain http variable is in lower case because libcurl ignores HTTP_PROXY in capitals.
        for (const char* name : { "http_proxy", "HTTPS_PROXY", "ALL_PROXY" })
            ::setenv(name, server_.url("").c_str(), 1);
    }
    // The variables go before server_ is destroyed, so later requests in this process are not sent
    // to a proxy that no longer listens.
    ~ProxyTrap()
    {
        for (const char* name : { "http_proxy", "HTTPS_PROXY", "ALL_PROXY" })
            ::unsetenv(name);
    }
    int connections() const { return server_.connections(); }

private:
    LoopbackServer server_;
};

TEST(CurlHttpClient, GetSendsNoBodyNoQueryAndNoHeadersOfOurOwn)
{
    LoopbackServer server(answer("120\n"));
    CurlHttpClient client;
    auto pending = client.get(server.url("/zorvane2/NewDesign/time.php"));
    EXPECT_FALSE(pending.done()) << "results are handed over by pump() only";
    const HttpResponse response = pumpUntilDone(client, pending);

    EXPECT_FALSE(response.connectionError) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "120\n");
    // Has to be an ASSERT: with no recorded request, the index below would be out of range.
    ASSERT_EQ(server.requests().size(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/zorvane2/NewDesign/time.php");
    EXPECT_EQ(request.body, "");
    // Host and curl's Accept; no agent, encoding, cookie or content header.
    EXPECT_EQ(headerNames(request), (std::set<std::string> { "host", "accept" }));
    EXPECT_EQ(client.inFlight(), 0u);
}

TEST(CurlHttpClient, PostSendsTheExactFormBody)
{
    LoopbackServer server(answer("250"));
    CurlHttpClient client;
    struct Case {
        std::vector<platform::FormField> fields;
        std::string body;
    };
    // The first case shows the escaping: "&" becomes %26, "=" becomes %3D and the blank becomes
    // "+", while "-5" goes out unchanged.
    const std::vector<Case> cases {
        { { { "Email", "a&b=c d" }, { "CoinA", "-5" } }, "Email=a%26b%3Dc+d&CoinA=-5" },
        { {}, "" }, // a POST without fields still is a POST, with an empty body
        { { { "Phone", std::string(3000, '9') } }, "Phone=" + std::string(3000, '9') },
    };
    for (const auto& c : cases) {
        // Each request is finished before the next starts, so the server's records line up with
        // the cases by index below.
        const HttpResponse response = pumpUntilDone(client, client.postForm(server.url("/x/SyncCoin.php"), c.fields));
        EXPECT_FALSE(response.connectionError) << response.error;
        EXPECT_EQ(response.body, "250");
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].body.substr(0, 40));
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].target, "/x/SyncCoin.php");
        EXPECT_EQ(requests[i].body, cases[i].body);
        EXPECT_EQ(requests[i].header("content-type"), "application/x-www-form-urlencoded");
        // The length counts encoded bytes: the long case has 6 for "Phone=" and 3000 digits, so
        // 3006.
        EXPECT_EQ(requests[i].header("content-length"), std::to_string(cases[i].body.size()));
        // No "Expect: 100-continue" even for the long body.
        EXPECT_EQ(headerNames(requests[i]), (std::set<std::string> { "host", "accept", "content-type", "content-length" }));
    }
}

// For get and postForm an HTTP error status is still an answer: connectionError stays false and
// the caller receives both status and body. A download treats the same situation as a failure.
TEST(CurlHttpClient, ErrorStatusIsAnAnswerWithItsBody)
{
    const std::string page = "<html><body>Internal Server Error</body></html>";
    LoopbackServer server(answer(page, 500));
    CurlHttpClient client;
    const HttpResponse get = pumpUntilDone(client, client.get(server.url("/a/Spin.php")));
    const HttpResponse post = pumpUntilDone(client, client.postForm(server.url("/a/Spin.php"), { { "Email", "x" } }));
    for (const auto& response : { get, post }) {
        EXPECT_FALSE(response.connectionError) << response.error;
        EXPECT_EQ(response.status, 500);
        EXPECT_EQ(response.body, page);
    }
}

TEST(CurlHttpClient, ClosedPortIsAConnectionFailureWithAText)
{
    CurlHttpClient client;
    const std::string url = "http://127.0.0.1:" + std::to_string(testing_support::closedLoopbackPort()) + "/a.php";
    const HttpResponse async = pumpUntilDone(client, client.get(url));
    const HttpResponse blocking = client.getBlocking(url, 2.0);
    for (const auto& response : { async, blocking }) {
        EXPECT_TRUE(response.connectionError);
        // The first letter is left out so that both "Connection" and "connect" match, whichever
        // wording libcurl uses.
        EXPECT_NE(response.error.find("onnect"), std::string::npos) << response.error;
        EXPECT_EQ(response.body, "");
    }
}

TEST(CurlHttpClient, RefusedAddressesSendNothing)
{
    // Set up before any request, because a request to a remote host that got through would
    // otherwise leave no trace here.
    ProxyTrap trap;
    CurlHttpClient client;
    // Covers plain http to other machines, a host that merely begins with "localhost", schemes
    // other than http and https, an empty address and a blank inside the host name.
    const std::vector<std::string> refused {
        "http://example.com/zorvane2/NewDesign/time.php",
        "http://10.1.2.3:8080/a.php",
        "http://[2001:db8::1]/a.php",
        "http://localhost.example.com/a.php",
        "ftp://127.0.0.1/a.php",
        "file:///etc/passwd",
        "gopher://127.0.0.1/",
        "javascript:alert(1)",
        "",
        "https://exa mple.com/",
    };
    for (const auto& url : refused) {
        SCOPED_TRACE(url);
        std::vector<engine::Pending<HttpResponse>> pendings { client.get(url), client.postForm(url, { { "Email", "x" } }),
            client.download(url) };
        client.pump(); // refusals need no network: one hand-over delivers them
        for (const auto& pending : pendings) {
            ASSERT_TRUE(pending.done());
            EXPECT_TRUE(pending.value().connectionError);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(pending.value().error.rfind("Refused", 0), 0u) << pending.value().error;
        }
        const HttpResponse blocking = client.getBlocking(url, 1.0);
        EXPECT_TRUE(blocking.connectionError);
        EXPECT_EQ(blocking.error.rfind("Refused", 0), 0u) << blocking.error;
    }
    EXPECT_EQ(trap.connections(), 0);
}

TEST(CurlHttpClient, LoopbackNamesAreAllowedOverPlainHttp)
{
    LoopbackServer server(answer("ok"));
    CurlHttpClient client;
    const std::string port = std::to_string(server.port());
    // Host names do not depend on case, so the loopback check must accept the capital spelling as
    // well.
    for (const std::string host : { "127.0.0.1", "localhost", "LOCALHOST" }) {
        const HttpResponse response = pumpUntilDone(client, client.get("http://" + host + ":" + port + "/a.php"));
        EXPECT_FALSE(response.connectionError) << host << ": " << response.error;
        EXPECT_EQ(response.body, "ok") << host;
    }
}

// Every location is tried with get and download, with and without proxy variables, because a
// redirect is a second request whose address needs checking just like the first.
TEST(CurlHttpClient, RedirectsAreFollowedOnlyWhereARequestMayGo)
{
    LoopbackServer target(answer("landed"));
    struct Case {
        std::string location;
        bool allowed;
        std::string error;
    };
    const std::vector<Case> cases {
        { target.url("/b.png"), true, "" },
        // Plain http off this machine: refused before any connection is made.
        { "http://192.0.2.1/b.png", false, "Refused plain http to 192.0.2.1" },
        { "ftp://127.0.0.1/b.png", false, "Protocol \"ftp\" not supported" },
        { "file:///etc/passwd", false, "Protocol \"file\" not supported" },
    };
    for (const bool throughProxy : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.location + (throughProxy ? " (proxy set)" : ""));
            // Captures by reference are fine here because the server lives no longer than this
            // pass of the loop, and c refers to an element of cases.
            LoopbackServer redirector([&](const LoopbackServer::Request&) {
                return Reply { 302, "moved", { "Location: " + c.location }, false, false };
            });
            // Filled only in the second round. Its destructor clears the variables at the end of
            // each pass, so no case inherits them from the one before.
            std::optional<ProxyTrap> trap;
            if (throughProxy)
                trap.emplace();
            CurlHttpClient client;
            for (const bool asDownload : { false, true }) {
                const std::string url = redirector.url("/a.png");
                const HttpResponse response = pumpUntilDone(client, asDownload ? client.download(url) : client.get(url));
                EXPECT_EQ(response.connectionError, !c.allowed) << response.error;
                if (c.allowed) {
                    EXPECT_EQ(response.body, "landed");
                } else {
                    // Looks for part of the text, since the message may carry more words around
                    // it.
                    EXPECT_NE(response.error.find(c.error), std::string::npos) << response.error;
                }
            }
            if (trap) {
                // Holds for the allowed redirect too: requests to loopback addresses go straight
                // there even when a proxy is configured.
                EXPECT_EQ(trap->connections(), 0);
            }
        }
    }
}

TEST(CurlHttpClient, DownloadOfAnErrorStatusIsAFailure)
{
    LoopbackServer server(answer("<html>Not Found</html>", 404));
    CurlHttpClient client;
    const HttpResponse response = pumpUntilDone(client, client.download(server.url("/img/1.png")));
    EXPECT_TRUE(response.connectionError);
    EXPECT_NE(response.error.find("404"), std::string::npos) << response.error;
    // The server's error page is withheld, so a caller cannot mistake it for the file it asked
    // for.
    EXPECT_EQ(response.body, "");
}

TEST(CurlHttpClient, DownloadsAreLimitedTo4MB)
{
    // The limit is inclusive: 4194304 bytes are accepted and 4194305 are refused.
    constexpr std::size_t kLimit = 4 * 1024 * 1024;
    struct Case {
        std::size_t size;
        bool chunked;
        bool allowed;
    };
    // Both transfer styles matter, because a chunked answer announces no total length and its
    // excess can only be noticed while the data is arriving.
    for (const Case c : { Case { kLimit, false, true }, Case { kLimit + 1, false, false }, Case { kLimit, true, true },
             Case { kLimit + 1, true, false } }) {
        SCOPED_TRACE(std::to_string(c.size) + (c.chunked ? " chunked" : " with length"));
        LoopbackServer server([&](const LoopbackServer::Request&) {
            return Reply { 200, std::string(c.size, 'x'), {}, c.chunked, false };
        });
        CurlHttpClient client;
        const HttpResponse response = pumpUntilDone(client, client.download(server.url("/big.png")));
        EXPECT_EQ(response.connectionError, !c.allowed) << response.error;
        if (c.allowed) {
            EXPECT_EQ(response.body.size(), c.size);
        } else {
            // A download over the limit yields no partial body.
            EXPECT_EQ(response.body, "");
            EXPECT_NE(response.error.find("4 MB"), std::string::npos) << response.error;
        }
    }
}

TEST(CurlHttpClient, BlockingGetAnswersAndIsBounded)
{
    LoopbackServer speaking(answer("203.0.113.7\n"));
    LoopbackServer silent([](const LoopbackServer::Request&) { return Reply { 200, "", {}, false, true }; });
    CurlHttpClient client;

    const HttpResponse answered = client.getBlocking(speaking.url("/Share/myIP.php"), 2.0);
    EXPECT_FALSE(answered.connectionError) << answered.error;
    EXPECT_EQ(answered.body, "203.0.113.7\n");

    const HttpResponse timedOut = client.getBlocking(silent.url("/Share/myIP.php"), 0.3);
    EXPECT_TRUE(timedOut.connectionError);
    EXPECT_NE(timedOut.error.find("timed out"), std::string::npos) << timedOut.error;
    // The request did arrive, so the time ran out while waiting for the answer and not while
    // connecting.
    EXPECT_EQ(silent.requests().size(), 1u);

    // A time-out of 0 must not mean "wait for ever".
    const HttpResponse zero = client.getBlocking(silent.url("/Share/myIP.php"), 0.0);
    // The silent server would keep the client waiting, so getting as far as this line already
    // shows that the call is bounded.
    EXPECT_TRUE(zero.connectionError);
}

TEST(CurlHttpClient, StalledAnswerFailsAtTheLowSpeedLimit)
{
    LoopbackServer silent([](const LoopbackServer::Request&) { return Reply { 200, "", {}, false, true }; });
    platform::CurlHttpOptions options;
    // One second keeps the test short. The helper's limit of 10 seconds is well above it, so the
    // client's own failure arrives first.
    options.lowSpeedTimeSeconds = 1;
    CurlHttpClient client(options);
    const HttpResponse response = pumpUntilDone(client, client.get(silent.url("/a/Spin.php")), 10);
    EXPECT_TRUE(response.connectionError);
    EXPECT_NE(response.error.find("too slow"), std::string::npos) << response.error;
}

TEST(CurlHttpClient, ManyRequestsRunSideBySide)
{
    // Echoes the path back, so a response delivered to the wrong Pending would be noticed.
    LoopbackServer server([](const LoopbackServer::Request& request) { return Reply { 200, request.target, {}, false, false }; });
    CurlHttpClient client;
    std::vector<engine::Pending<HttpResponse>> pendings;
    for (int i = 0; i < 20; ++i)
        pendings.push_back(client.get(server.url("/n/" + std::to_string(i))));
    EXPECT_EQ(client.inFlight(), 20u);
    // Pumping for one result also advances the others, so later passes may find theirs done and
    // return at once.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(pumpUntilDone(client, pendings[static_cast<std::size_t>(i)]).body, "/n/" + std::to_string(i));
    EXPECT_EQ(client.inFlight(), 0u);
}

} // namespace
