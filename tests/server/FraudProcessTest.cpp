#include "core/ReferralCode.hpp"
#include "support/HonestDay.hpp"
#include "support/TestSupport.hpp"

#include <atomic>
#include <barrier>
#include <ctime>
#include <functional>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <thread>

namespace zorvane::server {
namespace {

using testing::Answer;
using testing::form;
using testing::HttpClient;
using testing::runServerCommand;
using testing::ServerProcess;
using testing::TempDir;

const std::string kBase = "/zorvane2/NewDesign/";

// Runs of spaces count as one separator, so padded columns split cleanly. An empty line gives no
// words, which the row size check relies on when a player is not listed.
std::vector<std::string> wordsOf(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Gives the first match without its newline, or an empty string when no line matches.
std::string lineWith(const std::string& text, const std::string& needle)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(needle) != std::string::npos)
            return line;
    return {};
}

class ServerFraudOverSockets : public ::testing::TestWithParam<testing::StoreKind> {};
ZORVANE_ON_BOTH_STORES(ServerFraudOverSockets);

// A scripted cheater on 64 connections at once, beside an honest player on
// the real server; the rate limits apply to loopback here.
TEST_P(ServerFraudOverSockets, ACheaterStopsAtTheCeilingAndIsFlaggedTheHonestPlayerIsNot)
{
    constexpr int kConnections = 64;
    constexpr int kSyncsEach = 10;
    TempDir dir;
    testing::TestDatabase database(GetParam());
    const auto& databaseUrl = database.url();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the server starts and reads it.
    std::ofstream(dir.file("server.toml")) << "starting_balance = 20000\n[limits]\nexempt_loopback = false\n";
    ServerProcess server(databaseUrl, {"--config", dir.file("server.toml")});
    ASSERT_TRUE(server.started());
    const std::string cheater = "device-scripted-cheater";
    const std::string honest = "device-honest-player";
    HttpClient setup(server.port());
    for (const auto& id : {cheater, honest})
        ASSERT_EQ(setup.post(kBase + "CreateProfile.php", form({{"Email", id}})).body, "Created");
    // Taken from the server, not the test's own clock, so the day asked for later is named as the
    // server names it.
    const auto today = setup.get(kBase + "time.php").body;

    std::atomic<int> accepted{0};
    std::atomic<int> refused{0};
    std::atomic<int> other{0};
    // One place for each cheater thread plus the honest one; the main thread does not arrive. A
    // count above the number of threads would leave them all waiting forever.
    std::barrier start(kConnections + 1);
    std::vector<std::thread> threads;
    for (int c = 0; c < kConnections; ++c) {
        threads.emplace_back([&] {
            HttpClient client(server.port());
            const auto body = form({{"Email", cheater}, {"CoinA", "500"}});
            start.arrive_and_wait();
            for (int i = 0; i < kSyncsEach; ++i) {
                const auto answer = client.post(kBase + "SyncCoin.php", body);
                // Which limit refuses a given sync depends on timing, so both texts count alike.
                // Any other result lands in other, which must stay 0.
                if (answer.status == 200)
                    ++accepted;
                else if (answer.status == 429 && (answer.body == "Failed: daily limit reached" ||
                                                  answer.body == "Failed: too many requests"))
                    ++refused;
                else
                    ++other;
            }
        });
    }
    // Needs no lock: one thread writes it, and it is read only after the join.
    std::vector<std::string> honestRefusals;
    threads.emplace_back([&] {
        HttpClient client(server.port());
        start.arrive_and_wait();
        for (const auto& step : testing::honestDay()) {
            auto fields = step.fields;
            fields.insert(fields.begin(), {"Email", honest});
            const auto answer = client.post(kBase + step.file, form(fields));
            if (answer.status != 200)
                honestRefusals.push_back(step.file + ": " + std::to_string(answer.status) + " " + answer.body);
        }
    });
    for (auto& thread : threads)
        thread.join();

    // front() is evaluated only when the check fails, so never on an empty list.
    EXPECT_TRUE(honestRefusals.empty()) << honestRefusals.front();
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(accepted.load(), 3) << "1500 fits under the ceiling of 1655, a fourth 500 does not";
    // 640 syncs less the 3 accepted leaves 637 refusals.
    EXPECT_EQ(refused.load(), kConnections * kSyncsEach - 3);
    auto balanceOf = [&](const std::string& id) {
        const auto profile = setup.post(kBase + "FetchProfile.php", form({{"Email", id}})).body;
        return std::stoll(profile.substr(0, profile.find('|')));
    };
    EXPECT_EQ(balanceOf(cheater), 20000 + 1500);
    EXPECT_EQ(balanceOf(honest), 20000 + testing::kHonestDayCoins);
    // 21500 less the 20000 withdrawn leaves the 1500 in the answer, and the same figures return in
    // the listing below.
    ASSERT_EQ(setup.post(kBase + "Withdraw.php",
                         form({{"Email", cheater}, {"Phone", "9876543210"}, {"Point", "20000"}, {"Method", "Paytm"}}))
                  .body,
              "1500");

    const auto metrics = setup.get("/metrics").body;
    // Only the sum over both controls is predictable, not the share of each.
    std::int64_t counted = 0;
    for (const char* control : {"daily_ceiling", "sync_rate"}) {
        const auto line = lineWith(metrics, std::string("zorvane_limit_refusals_total{control=\"") + control + "\"}");
        // Stops here because std::stoll would throw on the empty text a missing line leaves.
        ASSERT_FALSE(line.empty()) << metrics;
        counted += std::stoll(line.substr(line.rfind(' ') + 1));
    }
    EXPECT_EQ(counted, refused.load());

    EXPECT_EQ(server.stop(), 0);  // the refusal counts still in memory are written on the way out
    const auto listed = runServerCommand({"admin", "players", "flagged", "--day", today, "--database",
                                          databaseUrl});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out.find(referralCodeFor(honest)), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find(cheater), std::string::npos) << "never the identifier";
    const auto row = wordsOf(lineWith(listed.out, referralCodeFor(cheater)));
    // player, daily_ceiling, sync_rate, redemption_rate, code_redemptions, balance, pending, (coins
    ASSERT_EQ(row.size(), 9u) << listed.out;
    EXPECT_EQ(std::stoll(row[1]) + std::stoll(row[2]), refused.load()) << listed.out;
    EXPECT_EQ(row[5], "1500");
    // The pending column contains spaces, so it spans several words and the bracket stays attached
    // to the coin figure.
    EXPECT_EQ(row[6] + " " + row[7], "1 (20000");

    const auto otherDay = runServerCommand({"admin", "players", "flagged", "--day", "2000-01-01", "--database",
                                            databaseUrl});
    EXPECT_EQ(otherDay.out, "no flagged players on 2000-01-01\n");
    // A day that is not a date must fail the command, unlike a valid day with nothing to list.
    EXPECT_EQ(runServerCommand({"admin", "players", "flagged", "--day", "yesterday", "--database",
                                databaseUrl})
                  .exitCode,
              1);
    EXPECT_EQ(runServerCommand({"admin", "check", "--database", databaseUrl}).exitCode, 0);
}

// Four processes on one PostgreSQL, and a cheater that spreads its requests
// over all of them at once: each counted limit holds as for one process,
// because the count lives in the database.
TEST(ServerFraudAcrossProcesses, ACheaterSpreadOverFourProcessesGetsOneProcesssAllowance)
{
    constexpr int kProcesses = 4;
    TempDir dir;
    testing::TestDatabase database(testing::StoreKind::postgres);
    std::ofstream(dir.file("server.toml")) << "io_threads = 2\ndatabase_pool_size = 4\n[limits]\nexempt_loopback = false\n"
                                           << "player_syncs_per_minute = 120\nprofiles_per_address_per_hour = 40\n"
                                           << "redemptions_per_address_per_day = 5\nredemptions_per_code_per_day = 1000\n";
    std::vector<std::unique_ptr<ServerProcess>> servers;
    for (int i = 0; i < kProcesses; ++i) {
        servers.push_back(std::make_unique<ServerProcess>(database.url(), std::vector<std::string>{"--config", dir.file("server.toml")}));
        ASSERT_TRUE(servers.back()->started());
    }
    // `tries` requests on every process at once (the n-th of a process is
    // n * kProcesses + its index); the answers that were 200.
    auto spread = [&](int tries, const std::function<Answer(HttpClient&, int)>& attempt) {
        std::atomic<int> accepted{0};
        std::atomic<int> unexpected{0};
        std::mutex seenLock;
        std::string seen;  // the first unexpected answer, for the failure message
        std::vector<std::thread> threads;
        for (int p = 0; p < kProcesses; ++p)
            threads.emplace_back([&, p] {
                HttpClient client(servers[static_cast<std::size_t>(p)]->port());
                for (int n = 0; n < tries; ++n) {
                    const auto answer = attempt(client, n * kProcesses + p);
                    if (answer.status == 200)
                        ++accepted;
                    else if (answer.status != 429 || answer.body != "Failed: too many requests") {
                        ++unexpected;
                        std::lock_guard lock(seenLock);
                        if (seen.empty())
                            seen = std::to_string(answer.status) + " " + answer.body;
                    }
                }
            });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(unexpected.load(), 0) << "the first: " << seen;
        return accepted.load();
    };
    auto id = [](int n) { return "device-spread-" + std::to_string(n); };
    // Each window is the same one from the first try to the last, or the test
    // would allow two windows' worth.
    auto window = [](std::time_t seconds) { return std::time(nullptr) / seconds; };

    const auto hour = window(3600);
    // Which of the tries are refused depends on how the processes interleave:
    // the players below are the ones that were made.
    std::mutex madeLock;
    std::vector<std::string> made;
    const int created = spread(20, [&](HttpClient& c, int n) {
        Answer answer = c.post(kBase + "CreateProfile.php", form({{"Email", id(n)}}));
        if (answer.status == 200) {
            std::lock_guard lock(madeLock);
            made.push_back(id(n));
        }
        return answer;
    });
    if (window(3600) == hour) {
        EXPECT_EQ(created, 40) << "profiles an hour from one address";
    }
    ASSERT_GE(made.size(), 21u);

    const std::string code = referralCodeFor(made[0]);
    const int redeemed = spread(5, [&](HttpClient& c, int n) {
        return c.post(kBase + "ShareandWin.php", form({{"Email", made[static_cast<std::size_t>(n + 1)]}, {"Code", code}}));
    });
    EXPECT_EQ(redeemed, 5) << "codes accepted a day from one address";

    const auto minute = window(60);
    const int synced = spread(120, [&](HttpClient& c, int) {
        return c.post(kBase + "SyncCoin.php", form({{"Email", made[0]}, {"CoinA", "1"}}));
    });
    if (window(60) == minute) {
        EXPECT_EQ(synced, 120) << "syncs a minute of one player";
    } else {
        EXPECT_LE(synced, 240);
    }
    EXPECT_EQ(runServerCommand({"admin", "check", "--database", database.url()}).exitCode, 0);
}

} // namespace
} // namespace zorvane::server
