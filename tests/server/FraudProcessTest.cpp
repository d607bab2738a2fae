/*
 * Sets 64 connections syncing coins for one player against a single running server while another
 * connection plays an ordinary day for a second player. The threads count every answer, and the
 * refusal total they reach is the figure the metrics page and the admin listing must later add up
 * to. Balances and a withdrawal are checked in between, through the same HTTP endpoints. Order
 * matters: the metrics need the server still running, while the listing is read from the database
 * after it has stopped.
 */
#include "core/ReferralCode.hpp"
#include "support/HonestDay.hpp"
#include "support/TestSupport.hpp"

#include <atomic>
#include <barrier>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace zorvane::server {
namespace {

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

} // namespace
} // namespace zorvane::server
