#include "support/TestSupport.hpp"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fmt/format.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

// A PostgreSQL server that stops answering (frozen, as a partitioned primary
// looks) or restarts under a running zorvane-server: answers stay quick, the
// health check follows, and nothing fails once the database is back.

namespace zorvane::server {
namespace {

using namespace std::chrono_literals;
using testing::form;
using testing::HttpClient;
using testing::OwnCluster;
using testing::ServerProcess;
using testing::TempDir;

const std::string kBase = "/zorvane2/NewDesign/";

// The postmaster of the cluster and every process under it.
std::vector<pid_t> clusterProcesses(const OwnCluster& cluster)
{
    std::string folder;
    {
        std::ifstream state(cluster.state());
        std::getline(state, folder);
        std::getline(state, folder);
    }
    pid_t postmaster = 0;
    std::ifstream(folder + "/data/postmaster.pid") >> postmaster;
    std::vector<pid_t> found{postmaster};
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat(fmt::format("/proc/{}/stat", pid));
        std::string line;
        std::getline(stat, line);
        // pid (name) state ppid ...: the name may hold spaces, the last ')' ends it.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        pid_t parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == postmaster)
            found.push_back(pid);
    }
    if (proc)
        ::closedir(proc);
    return found;
}

void signalCluster(const std::vector<pid_t>& processes, int signal)
{
    for (const pid_t pid : processes)
        ::kill(pid, signal);
}

// Keeps the cluster running again when a test ends early.
class Frozen {
public:
    explicit Frozen(const OwnCluster& cluster) : processes_(clusterProcesses(cluster))
    {
        signalCluster(processes_, SIGSTOP);
    }
    ~Frozen() { thaw(); }
    void thaw()
    {
        if (!processes_.empty())
            signalCluster(processes_, SIGCONT);
        processes_.clear();
    }

private:
    std::vector<pid_t> processes_;
};

int healthStatus(unsigned short port)
{
    HttpClient client(port, 10s);
    return client.get("/healthz").status;
}

// Polls (bounded) until /healthz answers the wanted status; the last status seen.
int waitForHealth(unsigned short port, int wanted, std::chrono::seconds bound)
{
    int status = 0;
    for (auto until = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < until;) {
        status = healthStatus(port);
        if (status == wanted)
            break;
        std::this_thread::sleep_for(100ms);
    }
    return status;
}

class DatabaseOutage : public ::testing::Test {
protected:
    void start()
    {
        // Limits off: the restart test syncs far faster than a player would.
        std::ofstream(dir.file("server.toml")) << "io_threads = 2\ndatabase_pool_size = 8\n"
                                               << "database_deadline_seconds = 1\n[limits]\nenabled = false\n";
        server = std::make_unique<ServerProcess>(cluster.url(), std::vector<std::string>{"--config", dir.file("server.toml")},
                                                 dir.file("stderr.log"));
        ASSERT_TRUE(server->started()) << log();
        HttpClient client(server->port());
        ASSERT_EQ(client.post(kBase + "CreateProfile.php", form({{"Email", "outage-player"}})).body, "Created");
    }

    // Syncs and profile reads from many clients at once: afterwards every
    // connection of the pool and of the sync lanes is open (and idle).
    std::multiset<int> burst(int clients)
    {
        std::vector<std::future<std::multiset<int>>> tallies;
        for (int c = 0; c < clients; ++c)
            tallies.push_back(std::async(std::launch::async, [this, c] {
                std::multiset<int> statuses;
                HttpClient client(server->port());
                for (int i = 0; i < 20; ++i) {
                    const bool sync = (i + c) % 2 == 0;
                    const auto body = sync ? form({{"Email", "outage-player"}, {"CoinA", "1"}})
                                           : form({{"Email", "outage-player"}});
                    statuses.insert(client.post(kBase + (sync ? "SyncCoin.php" : "FetchProfile.php"), body).status);
                }
                return statuses;
            }));
        std::multiset<int> all;
        for (auto& tally : tallies)
            all.merge(tally.get());
        return all;
    }

    std::string log() const
    {
        std::ifstream file(dir.file("stderr.log"));
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    OwnCluster cluster;
    TempDir dir;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(DatabaseOutage, AFrozenDatabaseIsAnswered5xxAndTheHealthCheckFollowsIt)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(healthStatus(server->port()), 200);
    const auto warm = burst(24);
    ASSERT_EQ(warm.count(200), warm.size());
    {
        Frozen frozen(cluster);
        // A sync (its own lane), a profile and a turn read (the pool): each
        // gets an answer, a server error, though the database never answers.
        const std::vector<std::pair<std::string, std::string>> requests = {
            {"SyncCoin.php", form({{"Email", "outage-player"}, {"CoinA", "10"}})},
            {"FetchProfile.php", form({{"Email", "outage-player"}})},
            {"Math.php", form({{"Email", "outage-player"}, {"Turn", "0"}})},
        };
        for (int round = 0; round < 2; ++round) {
            std::vector<std::future<int>> answers;
            for (const auto& [file, body] : requests)
                answers.push_back(std::async(std::launch::async, [&, file = file, body = body] {
                    HttpClient client(server->port(), 8s);
                    return client.post(kBase + file, body).status;
                }));
            for (std::size_t i = 0; i < answers.size(); ++i)
                EXPECT_EQ(answers[i].get(), 500) << requests[i].first << ", round " << round;
        }
        EXPECT_EQ(waitForHealth(server->port(), 503, 10s), 503);
        frozen.thaw();
        EXPECT_EQ(waitForHealth(server->port(), 200, 20s), 200);
    }
    HttpClient client(server->port());
    const auto synced = client.post(kBase + "SyncCoin.php", form({{"Email", "outage-player"}, {"CoinA", "5"}}));
    EXPECT_EQ(synced.status, 200);
    const auto profile = client.post(kBase + "FetchProfile.php", form({{"Email", "outage-player"}}));
    EXPECT_EQ(profile.status, 200);
}

TEST_F(DatabaseOutage, ARestartCostsNoRequestOnceTheDatabaseIsBack)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const auto before = burst(24);
    ASSERT_EQ(before.count(200), before.size());

    cluster.halt();
    cluster.resume();

    const auto after = burst(24);
    EXPECT_EQ(after.count(200), after.size()) << "500s after the restart: " << after.count(500);
    EXPECT_EQ(healthStatus(server->port()), 200);
}

// SQLite: a database file removed under the running server is seen at once,
// by reads and the health check, not only by the next write.
TEST(SqliteOutage, ARemovedDatabaseFileIsUnhealthyAndReadsFail)
{
    testing::InProcessServer server;
    const auto player = server.newPlayer("device-removed-file");
    ASSERT_EQ(server.send("GET", "/healthz").status, 200);
    std::filesystem::remove(server.databasePath());
    int health = 0;
    for (int i = 0; i < 50 && health != 503; ++i) {
        std::this_thread::sleep_for(20ms);
        health = server.send("GET", "/healthz").status;
    }
    EXPECT_EQ(health, 503);
    EXPECT_EQ(server.post("SyncCoin.php", form({{"Email", player}, {"CoinA", "0"}})).status, 500);
    EXPECT_EQ(server.post("FetchProfile.php", form({{"Email", player}})).status, 500);
}

} // namespace
} // namespace zorvane::server
