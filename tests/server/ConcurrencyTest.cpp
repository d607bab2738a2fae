/*
 * Puts a server process under simultaneous load and checks that no coins are lost, invented or
 * overdrawn. One test has many clients sync random amounts for a few shared players and compares
 * each balance with the sum of the acknowledged amounts. The other releases a crowd of withdrawals
 * at one moment against a balance that covers only some of them. Worker threads only count what
 * they see. The checks follow after all have been joined, on the server's answers, on the database
 * directly and through the admin check command.
 */
#include "support/TestSupport.hpp"

#include <atomic>
#include <barrier>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace zorvane::server {
namespace {

using testing::form;
using testing::HttpClient;
using testing::runServerCommand;
using testing::ServerProcess;
using testing::TempDir;

const std::string kBase = "/zorvane2/NewDesign/";
// Exactly five withdrawals of 20000, which the second test relies on.
constexpr std::int64_t kStart = 100000;

class ServerConcurrency : public ::testing::TestWithParam<testing::StoreKind> {
protected:
    void SetUp() override
    {
        // Far more than a day's earnings per player: the daily ceiling is off here.
        std::ofstream(dir.file("server.toml")) << "starting_balance = " << kStart << "\n[limits]\nenabled = false\n";
        database = std::make_unique<testing::TestDatabase>(GetParam());
        server = std::make_unique<ServerProcess>(database->url(), std::vector<std::string>{"--config", dir.file("server.toml")});
        ASSERT_TRUE(server->started());
    }

    TempDir dir;
    std::unique_ptr<testing::TestDatabase> database;
    std::unique_ptr<ServerProcess> server;
};
ZORVANE_ON_BOTH_STORES(ServerConcurrency);

TEST_P(ServerConcurrency, CoinSyncsFromManyClientsAddUpExactly)
{
    // 64 times 500 is 32000 syncs, about 3200 for each player. With amounts averaging 250, that is
    // some 800000 coins apiece.
    constexpr int kClients = 64;
    constexpr int kSyncsPerClient = 500;
    constexpr int kPlayers = 10;
    std::vector<std::string> players;
    {
        HttpClient setup(server->port());
        for (int p = 0; p < kPlayers; ++p) {
            players.push_back("device-load-" + std::to_string(p));
            ASSERT_EQ(setup.post(kBase + "CreateProfile.php", form({{"Email", players.back()}})).body, "Created");
        }
    }

    // Created at its full size because atomics cannot be moved, which rules out growing the
    // vector. The elements start at 0.
    std::vector<std::atomic<std::int64_t>> acknowledged(kPlayers);
    std::atomic<int> refused{0};
    std::atomic<int> unreadable{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            // A fixed seed for each client makes its sequence of players and amounts the same in
            // every run. Only the interleaving varies.
            std::mt19937 random(static_cast<unsigned>(c) * 7919u + 1u);
            HttpClient client(server->port());
            for (int i = 0; i < kSyncsPerClient; ++i) {
                const int player = static_cast<int>(random() % kPlayers);
                // From 0 to 500, the largest amount a single sync may carry.
                const int amount = static_cast<int>(random() % 501);
                const auto answer = client.post(
                    kBase + "SyncCoin.php",
                    form({{"Email", players[static_cast<std::size_t>(player)]}, {"CoinA", std::to_string(amount)}}));
                if (answer.status != 200) {
                    ++refused;
                    continue;
                }
                if (answer.body.empty() || answer.body.find_first_not_of("0123456789") != std::string::npos)
                    ++unreadable;
                // Counted only after a 200, so the total is what the server has promised to keep.
                acknowledged[static_cast<std::size_t>(player)] += amount;
            }
        });
    }
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(unreadable.load(), 0);

    HttpClient check(server->port());
    for (int p = 0; p < kPlayers; ++p) {
        const auto profile = check.post(kBase + "FetchProfile.php", form({{"Email", players[static_cast<std::size_t>(p)]}})).body;
        const std::int64_t balance = std::stoll(profile.substr(0, profile.find('|')));
        // A lost update would show here: if syncs of 100 and 200 both started from 100000, the
        // balance could end at 100200 instead of 100300.
        EXPECT_EQ(balance, kStart + acknowledged[static_cast<std::size_t>(p)].load()) << players[static_cast<std::size_t>(p)];
    }
    // Balance and ledger are compared inside the database too, since the balance alone could be
    // right while a ledger row was missing.
    EXPECT_EQ(database->scalar("SELECT COUNT(*) FROM players p WHERE coins <> "
                               "(SELECT SUM(delta) FROM ledger l WHERE l.player_id = p.id)"),
              0);
    EXPECT_EQ(runServerCommand({"admin", "check", "--database", database->url()}).exitCode, 0);
}

TEST_P(ServerConcurrency, SimultaneousWithdrawalsNeverOverdraw)
{
    constexpr int kRequests = 50;
    const std::string player = "device-rush";
    {
        HttpClient setup(server->port());
        ASSERT_EQ(setup.post(kBase + "CreateProfile.php", form({{"Email", player}})).body, "Created");
    }
    // Its count must equal the number of threads: with fewer arrivals they would all wait for
    // ever. Client and body are prepared before the wait, so that only the post is left to race.
    std::barrier start(kRequests);
    std::mutex mutex;
    // A multiset because the answers arrive in no fixed order, and because a balance reported
    // twice must stay visible as two entries.
    std::multiset<std::string> accepted;
    std::atomic<int> overdrafts{0};
    std::atomic<int> other{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kRequests; ++i) {
        threads.emplace_back([&, i] {
            HttpClient client(server->port());
            const auto body = form({{"Email", player}, {"Phone", "98765432" + std::to_string(10 + i)}, {"Point", "20000"},
                                    {"Method", i % 2 ? "Paytm" : "GPay"}});
            start.arrive_and_wait();
            const auto answer = client.post(kBase + "Withdraw.php", body);
            if (answer.status == 200) {
                // The set is shared by all threads and needs the lock. The counters are atomic and
                // do without.
                std::lock_guard lock(mutex);
                accepted.insert(answer.body);
            } else if (answer.status == 409 && answer.body == "Failed: not enough coins") {
                ++overdrafts;
            } else {
                ++other;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    // Each accepted withdrawal reports the balance it left. Five different steps from 80000 down
    // to 0 show that they were applied one after another, and the other 45 must be refused for
    // lack of coins.
    EXPECT_EQ(accepted, (std::multiset<std::string>{"0", "20000", "40000", "60000", "80000"}));
    EXPECT_EQ(overdrafts.load(), kRequests - 5);
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(database->scalar("SELECT COUNT(*) FROM withdrawals"), 5);
    EXPECT_EQ(database->scalar("SELECT coins FROM players"), 0);
    // The lowest balance ever recorded is 0, so the account did not dip below it even in passing.
    EXPECT_EQ(database->scalar("SELECT MIN(balance_after) FROM ledger"), 0);
    EXPECT_EQ(runServerCommand({"admin", "check", "--database", database->url()}).exitCode, 0);
}

} // namespace
} // namespace zorvane::server
