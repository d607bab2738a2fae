#include "store/SqliteDatabase.hpp"
#include "support/TestSupport.hpp"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace zorvane::server {
namespace {

using namespace std::chrono_literals;
using testing::form;
using testing::HttpClient;
using testing::runServerCommand;
using testing::ServerProcess;
using testing::TempDir;

const std::string kBase = "/zorvane2/NewDesign/";

// kill -9 in the middle of a load of coin syncs: after a restart on the same
// file every acknowledged sync is there, and the ledger still adds up. A few
// rounds, each killed at another moment.
TEST(ServerDurability, AcknowledgedSyncsSurviveKillNine)
{
    constexpr int kClients = 16;
    constexpr int kRounds = 3;
    TempDir dir;
    const auto databasePath = dir.file("zorvane.db");
    std::vector<std::string> players;
    for (int c = 0; c < kClients; ++c)
        players.push_back("device-crash-" + std::to_string(c));
    // What the server has, as far as the clients can know: every acknowledged
    // sync, plus at most the one that was in flight when it died.
    std::vector<std::int64_t> acknowledged(kClients, 0);

    // Far more than a day's earnings per player: the daily ceiling is off here.
    std::ofstream(dir.file("server.toml")) << "[limits]\nenabled = false\n";
    const std::vector<std::string> config{"--config", dir.file("server.toml")};

    for (int round = 0; round < kRounds; ++round) {
        ServerProcess server(databasePath, config);
        ASSERT_TRUE(server.started());
        {
            HttpClient setup(server.port());
            for (int c = 0; c < kClients; ++c) {
                const auto i = static_cast<std::size_t>(c);
                const auto profile = setup.post(kBase + "FetchProfile.php", form({{"Email", players[i]}}));
                if (round == 0) {
                    ASSERT_EQ(setup.post(kBase + "CreateProfile.php", form({{"Email", players[i]}})).body, "Created");
                    continue;
                }
                ASSERT_EQ(profile.status, 200);
                acknowledged[i] = std::stoll(profile.body.substr(0, profile.body.find('|')));
            }
        }

        std::vector<std::int64_t> inFlight(kClients, 0);
        std::atomic<int> answered{0};
        std::atomic<bool> wrongAnswer{false};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                const auto i = static_cast<std::size_t>(c);
                HttpClient client(server.port(), 5s);
                for (int n = 0; n < 100000; ++n) {
                    const std::int64_t amount = 1 + (n * 37 + c + round * 11) % 500;
                    inFlight[i] = amount;
                    const auto answer = client.post(kBase + "SyncCoin.php",
                                                    form({{"Email", players[i]}, {"CoinA", std::to_string(amount)}}));
                    if (answer.status != 200)
                        return;  // the server is gone
                    acknowledged[i] += amount;
                    inFlight[i] = 0;
                    if (std::stoll(answer.body) != acknowledged[i])
                        wrongAnswer = true;
                    ++answered;
                }
            });
        }
        // Bounded: kill after some hundreds of acknowledged syncs, or a few seconds at most.
        const int killAfter = 500 + round * 700;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (answered.load() < killAfter && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        server.kill9();
        for (auto& client : clients)
            client.join();
        EXPECT_FALSE(wrongAnswer.load()) << "each answer is the player's running total";
        ASSERT_GT(answered.load(), 0);

        ServerProcess restarted(databasePath, config);
        ASSERT_TRUE(restarted.started());
        HttpClient check(restarted.port());
        for (int c = 0; c < kClients; ++c) {
            const auto i = static_cast<std::size_t>(c);
            const auto profile = check.post(kBase + "FetchProfile.php", form({{"Email", players[i]}})).body;
            const std::int64_t balance = std::stoll(profile.substr(0, profile.find('|')));
            EXPECT_TRUE(balance == acknowledged[i] || balance == acknowledged[i] + inFlight[i])
                << "round " << round << ", " << players[i] << ": balance " << balance << ", acknowledged "
                << acknowledged[i] << ", in flight " << inFlight[i];
            acknowledged[i] = balance;
        }
        EXPECT_EQ(restarted.stop(), 0);
        const auto ledger = runServerCommand({"admin", "check", "--database", "sqlite:" + databasePath});
        EXPECT_EQ(ledger.exitCode, 0) << ledger.out << ledger.err;
    }
}

} // namespace
} // namespace zorvane::server
