#include "support/TestSupport.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// The server under what a hostile network and a bad day bring: framing
// tricks, a database removed under it, no descriptors left, clients that
// never read. Each runs the real program over real sockets.

namespace zorvane::server {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::form;
using testing::HttpClient;
using testing::ServerProcess;
using testing::TempDir;

const std::string kBase = "/zorvane2/NewDesign/";

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::int64_t balanceOf(unsigned short port, const std::string& player)
{
    HttpClient client(port);
    const auto profile = client.post(kBase + "FetchProfile.php", form({{"Email", player}}));
    if (profile.status != 200)
        return -1;
    return std::stoll(profile.body.substr(0, profile.body.find('|')));
}

// A connection that sends what it is given and then never reads: its
// receive buffer is tiny, so an answer stays mostly with the server.
class UnreadConnection {
public:
    UnreadConnection(unsigned short port, const std::string& request)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int small = 4096;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        if (!request.empty() && ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~UnreadConnection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UnreadConnection(const UnreadConnection&) = delete;
    UnreadConnection& operator=(const UnreadConnection&) = delete;
    bool open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

class Hardening : public ::testing::Test {
protected:
    void start(const std::string& config = {}, unsigned openFileLimit = 0)
    {
        std::filesystem::create_directories(dir.path() / "data");
        // The fraud limits (rate, daily ceiling) are off: these tests sync far more than a player would.
        std::ofstream(dir.file("server.toml")) << "io_threads = 2\nread_timeout_seconds = 5\n"
                                               << config << "[limits]\nenabled = false\n";
        server = std::make_unique<ServerProcess>(databasePath(), std::vector<std::string>{"--config", dir.file("server.toml")},
                                                 dir.file("stderr.log"), openFileLimit);
        ASSERT_TRUE(server->started()) << readFile(dir.file("stderr.log"));
    }

    std::string databasePath() const { return dir.file("data/zorvane.db"); }
    std::string log() const { return readFile(dir.file("stderr.log")); }

    void createPlayer(const std::string& id)
    {
        HttpClient client(server->port());
        ASSERT_EQ(client.post(kBase + "CreateProfile.php", form({{"Email", id}})).body, "Created");
    }

    TempDir dir;
    std::unique_ptr<ServerProcess> server;
};

// The database's folder removed while the server runs: SQLite goes on writing
// the unlinked files without a word. Nothing after that may be acknowledged.
TEST_F(Hardening, RemovedDatabaseIsNoticedAndNothingMoreIsAcknowledged)
{
    start();
    const std::string player = "device-removed-db";
    createPlayer(player);
    HttpClient client(server->port());
    ASSERT_EQ(client.post(kBase + "SyncCoin.php", form({{"Email", player}, {"CoinA", "5"}})).body, "5");
    EXPECT_EQ(client.get("/healthz").status, 200);

    std::filesystem::remove_all(dir.path() / "data");
    constexpr int kSyncs = 200;
    int acknowledged = 0;
    for (int i = 0; i < kSyncs; ++i) {
        const auto answer = client.post(kBase + "SyncCoin.php", form({{"Email", player}, {"CoinA", "1"}}));
        if (answer.status == 200)
            ++acknowledged;
        EXPECT_GE(answer.status, 500) << "sync " << i;
        EXPECT_EQ(answer.body.find("Failed"), std::string::npos) << answer.body;
    }
    std::cout << "syncs answered 200 after the database was removed: " << acknowledged << " of " << kSyncs << '\n';
    const auto created = client.post(kBase + "CreateProfile.php", form({{"Email", "device-after-removal"}}));
    EXPECT_GE(created.status, 500);
    EXPECT_EQ(created.body.find("Failed"), std::string::npos) << created.body;
    const auto profile = client.post(kBase + "FetchProfile.php", form({{"Email", player}}));
    EXPECT_GE(profile.status, 500) << "what the removed file still shows is not what a restart will find";
    EXPECT_EQ(profile.body.find("Failed"), std::string::npos) << profile.body;

    const auto health = client.get("/healthz");
    EXPECT_EQ(health.status, 503);
    EXPECT_NE(health.body.find("removed or replaced"), std::string::npos) << health.body;
    EXPECT_EQ(health.body.find("Failed"), std::string::npos);
    EXPECT_NE(client.get("/metrics").body.find("\nzorvane_store_healthy 0\n"), std::string::npos);

    EXPECT_EQ(server->stop(), 0);
    EXPECT_EQ(countOf(log(), "removed or replaced"), 1u) << "logged once, as an error:\n" << log();
    EXPECT_NE(log().find("[error]"), std::string::npos);
}

// A Transfer-Encoding the server cannot frame, next to a Content-Length: a
// proxy in front may read the body one way and the server another, so the
// request is refused and the connection closed, and a request hidden after
// the Content-Length never runs.
TEST_F(Hardening, RequestsFramedTwoWaysAreRefusedAndNothingHiddenRuns)
{
    start();
    const std::string player = "device-smuggled";
    createPlayer(player);
    const std::string hiddenBody = form({{"Email", player}, {"CoinA", "100"}});
    const std::string hidden = fmt::format("POST {}SyncCoin.php HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                           "application/x-www-form-urlencoded\r\nContent-Length: {}\r\n\r\n{}",
                                           kBase, hiddenBody.size(), hiddenBody);
    const std::string outerBody = form({{"Email", player}});
    struct Case {
        const char* version;
        std::string framing;
    };
    const std::string length = fmt::format("Content-Length: {}\r\n", outerBody.size());
    const std::vector<Case> cases = {
        {"1.1", "Transfer-Encoding: gzip\r\n" + length},
        {"1.1", "Transfer-Encoding: xchunked\r\n" + length},
        {"1.1", "Transfer-Encoding: chunked, gzip\r\n" + length},
        {"1.1", "Transfer-Encoding: gzip, chunked\r\n" + length},
        {"1.1", length + "Transfer-Encoding: gzip\r\n"},
        {"1.1", "Transfer-Encoding: identity\r\n" + length},
        {"1.1", "Transfer-Encoding: chunked\r\n" + length},
        {"1.1", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n" + length},
        {"1.0", "Transfer-Encoding: gzip\r\n" + length},
    };
    for (const auto& c : cases) {
        HttpClient client(server->port());
        const std::string outer = fmt::format("POST {}FetchProfile.php HTTP/{}\r\nHost: x\r\nContent-Type: "
                                              "application/x-www-form-urlencoded\r\n{}\r\n{}",
                                              kBase, c.version, c.framing, outerBody);
        ASSERT_TRUE(client.sendRaw(outer + hidden));
        const auto answer = client.readAnswer();
        EXPECT_EQ(answer.status, 400) << c.framing;
        EXPECT_TRUE(answer.body.starts_with("Failed")) << c.framing;
        EXPECT_EQ(answer.headers.count("connection") ? answer.headers.at("connection") : "", "close") << c.framing;
        EXPECT_TRUE(client.closedByServer(5s)) << c.framing;
    }
    EXPECT_EQ(balanceOf(server->port(), player), 0) << "a hidden sync ran";

    // Plain chunked framing is still understood.
    HttpClient client(server->port());
    ASSERT_TRUE(client.sendRaw(fmt::format("POST {}SyncCoin.php HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                           "application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "{:x}\r\n{}\r\n0\r\n\r\n",
                                           kBase, hiddenBody.size(), hiddenBody)));
    EXPECT_EQ(client.readAnswer().body, "100");
}

// Started with a low descriptor limit and flooded with connections: the
// listener pauses instead of spinning (and logging) at full speed, the open
// connections are served, reads included, and new ones once others close.
TEST_F(Hardening, OutOfDescriptorsTheServerPausesAcceptingAndRecovers)
{
#if defined(__SANITIZE_ADDRESS__)
    // UBSan's type check probes memory through a pipe; with no descriptor
    // left it reports a fault that is not there.
    GTEST_SKIP() << "the sanitizers' own checks need free descriptors";
#endif
    start({}, 64);
    const std::string player = "device-descriptors";
    createPlayer(player);
    HttpClient early(server->port());
    ASSERT_EQ(early.get("/healthz").body, "ok");

    std::vector<std::unique_ptr<UnreadConnection>> flood;
    for (int i = 0; i < 150; ++i)
        flood.push_back(std::make_unique<UnreadConnection>(server->port(), std::string()));
    // Bounded wait for the listener to run out, then let the failure last a moment.
    for (int i = 0; i < 1000 && log().find("accept") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_NE(log().find("accept failed"), std::string::npos) << "the limit was never reached";
    std::this_thread::sleep_for(1s);

    EXPECT_EQ(early.get("/healthz").body, "ok");
    EXPECT_EQ(early.post(kBase + "FetchProfile.php", form({{"Email", player}})).status, 200) << "reads at the limit";
    EXPECT_EQ(early.post(kBase + "SyncCoin.php", form({{"Email", player}, {"CoinA", "3"}})).body, "3");
    const auto lines = countOf(log(), "accept");
    std::cout << "log lines about accepting while out of descriptors: " << lines << '\n';
    EXPECT_LE(lines, 3u) << log().substr(0, 2000);

    flood.clear();
    HttpClient late(server->port());
    EXPECT_EQ(late.get("/healthz").body, "ok") << "served again once descriptors are free";
    EXPECT_EQ(server->stop(), 0);
    EXPECT_NE(log().find("accepting connections again after"), std::string::npos);
}

// A thousand clients ask for a picture and never read the answer. Every
// answer points at one shared copy, so they hold next to nothing.
TEST_F(Hardening, UnreadPictureAnswersShareOneCopy)
{
    start("static_dir = \"" + dir.file("static") + "\"\n");
    HttpClient client(server->port());
    const auto picture = client.get("/static/banner1.png");
    ASSERT_EQ(picture.status, 200);
    ASSERT_GT(picture.body.size(), 100'000u);
    const auto before = testing::residentBytes(server->pid());
    ASSERT_GT(before, 0u);

    constexpr int kClients = 1000;
    const std::string request = "GET /static/banner1.png HTTP/1.1\r\nHost: x\r\n\r\n";
    std::vector<std::unique_ptr<UnreadConnection>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<UnreadConnection>(server->port(), request));
        ASSERT_TRUE(clients.back()->open()) << i;
    }
    // Bounded wait until every request has been answered (written as far as the client lets it).
    const std::string answered = fmt::format("zorvane_requests_total{{endpoint=\"static\",status=\"200\"}} {}\n",
                                             kClients + 1);
    bool all = false;
    for (int i = 0; i < 1500 && !all; ++i) {
        all = client.get("/metrics").body.find(answered) != std::string::npos;
        if (!all)
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(all);
    const auto after = testing::residentBytes(server->pid());
    const double grownMb = (static_cast<double>(after) - static_cast<double>(before)) / (1024.0 * 1024.0);
    std::cout << fmt::format("resident memory grew by {:.1f} MB for {} unread answers of {} KB\n", grownMb, kClients,
                             picture.body.size() / 1024);
    // One copy per answer would be about 140 MB.
    EXPECT_LT(grownMb, 60.0);
}

TEST_F(Hardening, ConnectionsPerAddressAreCapped)
{
    start("max_connections_per_address = 3\nlimit_loopback_connections = true\n");
    std::vector<std::unique_ptr<HttpClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<HttpClient>(server->port()));
        ASSERT_EQ(held.back()->get("/healthz").body, "ok");
    }
    {
        HttpClient beyond(server->port());
        EXPECT_EQ(beyond.get("/healthz").status, 0) << "closed without an answer";
    }
    held.pop_back();
    // The server learns of the close asynchronously; a new connection is served once it has.
    bool served = false;
    for (int i = 0; i < 500 && !served; ++i) {
        HttpClient again(server->port());
        served = again.get("/healthz").body == "ok";
        if (!served)
            std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(served);
    EXPECT_EQ(held.front()->get("/healthz").body, "ok");
}

// Host rules, HEAD and absolute-form targets, each on a connection of its own.
TEST_F(Hardening, HttpDetails)
{
    start();
    const std::string player = "device-http-details";
    createPlayer(player);
    const auto port = std::to_string(server->port());
    std::string banner;
    {
        HttpClient client(server->port());
        banner = client.get("/static/banner1.png").body;
    }
    struct Case {
        std::string request;
        bool head;
        int status;
        std::string contentLength;  // "" when not checked
        std::string body;           // checked when not empty
    };
    const std::string sync = form({{"Email", player}, {"CoinA", "7"}});
    const std::vector<Case> cases = {
        {"GET /healthz HTTP/1.1\r\n\r\n", false, 400, "", ""},
        {"GET /healthz HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", false, 400, "", ""},
        {"GET /healthz HTTP/1.0\r\n\r\n", false, 200, "", "ok"},
        {"HEAD /healthz HTTP/1.1\r\nHost: x\r\n\r\n", true, 200, "2", ""},
        {"HEAD " + kBase + "CheckConn.php HTTP/1.1\r\nHost: x\r\n\r\n", true, 200, "6", ""},
        {"HEAD /static/banner1.png HTTP/1.1\r\nHost: x\r\n\r\n", true, 200, std::to_string(banner.size()), ""},
        {"HEAD /static/missing.png HTTP/1.1\r\nHost: x\r\n\r\n", true, 404, "", ""},
        {"HEAD " + kBase + "SyncCoin.php HTTP/1.1\r\nHost: x\r\n\r\n", true, 405, "", ""},
        {"POST http://127.0.0.1:" + port + kBase + "SyncCoin.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
             "application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(sync.size()) + "\r\n\r\n" + sync,
         false, 200, "", "7"},
        {"GET HTTP://127.0.0.1:" + port + "/healthz?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", false, 200, "", "ok"},
    };
    for (const auto& c : cases) {
        HttpClient client(server->port());
        ASSERT_TRUE(client.sendRaw(c.request));
        const auto answer = client.readAnswer(c.head);
        const std::string what = c.request.substr(0, c.request.find("\r\n\r\n"));
        EXPECT_EQ(answer.status, c.status) << what;
        if (!c.contentLength.empty()) {
            EXPECT_EQ(answer.headers.count("content-length") ? answer.headers.at("content-length") : "",
                      c.contentLength)
                << what;
        }
        if (!c.body.empty()) {
            EXPECT_EQ(answer.body, c.body) << what;
        }
        if (c.head && client.connected()) {
            // No body bytes follow a HEAD answer: the next answer on the connection reads cleanly.
            EXPECT_EQ(client.get("/healthz").body, "ok") << what;
        }
    }
}

// A method or a static name that is not ours could carry anything a client
// put there (an identifier, say): neither reaches the log as sent.
TEST_F(Hardening, OnlyOurOwnMethodsAndServedFileNamesAreLogged)
{
    start();
    const std::string secret = "device-4f1c9a2b7e";
    {
        HttpClient client(server->port());
        client.sendRaw("X" + secret + " " + kBase + "CheckConn.php HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(client.readAnswer().status, 405);
        EXPECT_EQ(client.get("/static/" + secret + ".png").status, 404);
        EXPECT_EQ(client.get("/static/banner1.png").status, 200);
    }
    EXPECT_EQ(server->stop(), 0);
    const auto text = log();
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_NE(text.find("(other) " + kBase + "CheckConn.php 405"), std::string::npos) << text;
    EXPECT_NE(text.find("GET (other) 404"), std::string::npos) << text;
    EXPECT_NE(text.find("GET /static/banner1.png 200"), std::string::npos) << text;
}

} // namespace
} // namespace zorvane::server
