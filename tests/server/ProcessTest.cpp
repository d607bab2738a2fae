/*
 * Starts the server as a separate process and talks to it over real sockets, covering what
 * in-process tests can't reach: the listening line, connection reuse, size limits, timeouts, log
 * output and the exit on a stop signal. The fixture writes a small configuration, launches the
 * process and stops the test early if it never reports its address. Each test then connects to the
 * reported port, and those that check the exit stop the process themselves.
 */
#include "core/Sha256.hpp"
#include "support/TestSupport.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace zorvane::server {
namespace {

using namespace std::chrono_literals;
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

class ServerOverSockets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary stream is destroyed at the end of this statement, so the file is written
        // and closed before the process reads it.
        std::ofstream(dir.file("server.toml")) << "read_timeout_seconds = 1\nio_threads = 2\n";
        server = std::make_unique<ServerProcess>(dir.file("zorvane.db"),
                                                 std::vector<std::string>{"--config", dir.file("server.toml")},
                                                 dir.file("stderr.log"));
        ASSERT_TRUE(server->started()) << "no listening line; got \"" << server->listeningLine() << "\"";
    }

    // Opens a new connection each time, so it shows that the server still accepts clients and not
    // just that an old connection has survived.
    bool stillServing() const
    {
        HttpClient client(server->port());
        return client.get("/healthz").body == "ok";
    }

    // Declared before the process so that it is destroyed after it: the database and log files
    // stay in place until the server is gone.
    TempDir dir;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(ServerOverSockets, PrintsExactlyTheListeningLine)
{
    EXPECT_EQ(server->listeningLine(), "listening on http://127.0.0.1:" + std::to_string(server->port()));
}

TEST_F(ServerOverSockets, KeepAliveServesManyRequestsOnOneConnection)
{
    HttpClient client(server->port());
    const std::string id = "device-keepalive";
    EXPECT_EQ(client.post(kBase + "CreateProfile.php", form({{"Email", id}})).body, "Created");
    // Each answer carries the running balance, 5, 10 and so on up to 100. A lost, repeated or
    // misordered request on the shared connection would show up as a wrong number.
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(client.post(kBase + "SyncCoin.php", form({{"Email", id}, {"CoinA", "5"}})).body,
                  std::to_string(5 * i));
    EXPECT_TRUE(client.connected());
    auto banner = client.get("/static/banner1.png");
    EXPECT_EQ(banner.headers["content-type"], "image/png");
    EXPECT_TRUE(banner.body.starts_with("\x89PNG"));
    // The configuration names no public address, so the link is built on the one the server
    // listens on.
    EXPECT_EQ(client.get(kBase + "TopBannerImage.php").body,
              "http://127.0.0.1:" + std::to_string(server->port()) + "/static/top.png");
}

TEST_F(ServerOverSockets, OversizedAndMalformedRequestsAreRefused)
{
    {
        HttpClient client(server->port());
        // The body is a little over 100 KiB and announces its length, so it can be refused from
        // the header alone.
        const auto answer = client.post(kBase + "SyncCoin.php", "Email=x&CoinA=" + std::string(100 * 1024, '1'));
        EXPECT_EQ(answer.status, 413);
        EXPECT_EQ(answer.body, "Failed: body too large");
    }
    {
        HttpClient client(server->port());
        std::string chunked = "POST " + kBase + "SyncCoin.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
        // The chunk size is hexadecimal: 1000 is 4096 bytes, and 25 chunks make 102400. No total
        // is announced, so the limit has to be applied while the body is being read.
        for (int i = 0; i < 25; ++i)
            chunked += "1000\r\n" + std::string(4096, 'a') + "\r\n";
        chunked += "0\r\n\r\n";
        client.sendRaw(chunked);
        EXPECT_EQ(client.readAnswer().status, 413);
    }
    {
        HttpClient client(server->port());
        // Here the header is too large, not the body, which has a status of its own.
        const auto answer = client.request("GET", "/healthz", "", {{"X-Padding", std::string(9000, 'p')}});
        EXPECT_EQ(answer.status, 431);
    }
    {
        HttpClient client(server->port());
        client.sendRaw("HELLO THERE\r\n\r\n");
        const auto answer = client.readAnswer();
        EXPECT_EQ(answer.status, 400);
        EXPECT_TRUE(answer.body.starts_with("Failed"));
    }
    EXPECT_TRUE(stillServing());
}

TEST_F(ServerOverSockets, SilentAndSlowClientsAreCutOff)
{
    // Two clients hang while the server has two I/O threads. If a waiting connection held on to
    // its thread, none would be left to answer the health request.
    HttpClient silent(server->port());
    HttpClient slow(server->port());
    // Promises 40 bytes of body and sends 6, so the request stays unfinished.
    ASSERT_TRUE(slow.sendRaw("POST " + kBase + "SyncCoin.php HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n\r\nEmail="));
    // Others are served while they hang.
    EXPECT_TRUE(stillServing());
    // The read timeout is 1 s; the bound here only keeps a broken server from hanging the test.
    EXPECT_TRUE(silent.closedByServer(15s));
    EXPECT_TRUE(slow.closedByServer(15s));
    EXPECT_TRUE(stillServing());
}

TEST_F(ServerOverSockets, LogsAndMetricsNeverShowTheIdentifier)
{
    const std::string id = "secret-identifier-4f1c9a";
    {
        HttpClient client(server->port());
        client.post(kBase + "CreateProfile.php", form({{"Email", id}}));
        client.post(kBase + "SyncCoin.php", form({{"Email", id}, {"CoinA", "7"}}));
        // A negative amount is refused, which gives the metrics one 200 and one 400 for this
        // endpoint. The duration count of 2 covers both.
        client.post(kBase + "SyncCoin.php", form({{"Email", id}, {"CoinA", "-7"}}));
        // Puts the identifier in an unknown path, which must not be copied into a metric label or
        // a log line.
        client.get("/zorvane2/NewDesign/" + id);
        const auto metrics = client.get("/metrics").body;
        EXPECT_NE(metrics.find("zorvane_requests_total{endpoint=\"SyncCoin.php\",status=\"200\"} 1"), std::string::npos)
            << metrics;
        EXPECT_NE(metrics.find("zorvane_requests_total{endpoint=\"SyncCoin.php\",status=\"400\"} 1"), std::string::npos);
        EXPECT_NE(metrics.find("zorvane_request_duration_seconds_count{endpoint=\"SyncCoin.php\"} 2"), std::string::npos);
        EXPECT_NE(metrics.find("zorvane_store_commits_total "), std::string::npos);
        EXPECT_EQ(metrics.find(id), std::string::npos);
    }
    // The log is read only after the process has exited, when nothing more will be written to it.
    EXPECT_EQ(server->stop(), 0);
    const auto log = readFile(dir.file("stderr.log"));
    EXPECT_EQ(log.find(id), std::string::npos) << log;
    // The log names a device by a shortened hash. Looking for this tag and for a request line also
    // keeps an empty log from passing the check above.
    const auto tag = "device=" + toHex(sha256(id), 4);
    EXPECT_NE(log.find("POST /zorvane2/NewDesign/SyncCoin.php 200 "), std::string::npos) << log;
    EXPECT_NE(log.find(tag), std::string::npos) << log;
}

TEST_F(ServerOverSockets, SigtermAnswersAcceptedRequestsAndExitsCleanly)
{
    HttpClient client(server->port());
    EXPECT_EQ(client.post(kBase + "CreateProfile.php", form({{"Email", "device-term"}})).body, "Created");
    // This connection never sends a request. It must not hold up the exit, and the server has to
    // close it.
    HttpClient idle(server->port());
    EXPECT_EQ(server->stop(), 0);
    EXPECT_TRUE(idle.closedByServer(5s));
}

} // namespace
} // namespace zorvane::server
