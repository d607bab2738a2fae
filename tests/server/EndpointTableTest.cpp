/*
 * Runs tables of requests against an in-process server and compares status and body exactly. The
 * steps of a table share one server and run in order, so a later read shows the effect of an
 * earlier write, and a refused request shows up as an unchanged balance or count. After the
 * tables, SQL queries look at what the answers do not reveal, such as usage marks, joins and the
 * ledger. The tests that move coins end by checking that the balances equal the sums of their
 * ledger rows.
 */
#include "core/ReferralCode.hpp"
#include "support/TestSupport.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace zorvane::server {
namespace {

using testing::form;
using testing::InProcessServer;

// One request and the exact answer expected for it. The tables fill it by position, so changing
// the order of the fields changes the meaning of every row.
struct Step {
    std::string method;
    std::string path;  // a bare file name lies under /zorvane2/NewDesign/
    std::string body;
    int status;
    std::string answer;
};

// "Spin.php" becomes "/zorvane2/NewDesign/Spin.php", while "/healthz" and "/Share/Joined.php" stay
// as they are.
std::string fullPath(const std::string& path) { return path.starts_with('/') ? path : "/zorvane2/NewDesign/" + path; }

// Goes on after a mismatch, so one wrong step can make later ones fail too. Look at the lowest
// step index in the output first, counted from 0 within the table.
void play(InProcessServer& server, const std::vector<Step>& steps)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& step = steps[i];
        const auto response = server.send(step.method, fullPath(step.path), step.body);
        EXPECT_EQ(response.status, step.status) << "step " << i << ": " << step.method << " " << step.path << " "
                                                << step.body << " -> " << response.body;
        EXPECT_EQ(response.body, step.answer) << "step " << i << ": " << step.method << " " << step.path << " "
                                              << step.body;
    }
}

// The Email field carries the device identifier in these tests.
std::string who(const std::string& id) { return form({{"Email", id}}); }
// For endpoints that take one more field beside the identifier, such as CoinA or Turn.
std::string with(const std::string& id, const std::string& name, const std::string& value)
{
    return form({{"Email", id}, {name, value}});
}

// Counts the players whose balance differs from the sum of their ledger rows. COALESCE matters for
// a player without rows: the sum would be NULL, the comparison would be NULL as well, and a
// balance with nothing behind it would go uncounted.
void expectLedgerMatches(InProcessServer& server)
{
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM players p WHERE p.coins <> "
                            "(SELECT COALESCE(SUM(delta), 0) FROM ledger l WHERE l.player_id = p.id)"),
              0);
}

class ServerEndpointTable : public ::testing::TestWithParam<testing::StoreKind> {};
ZORVANE_ON_BOTH_STORES(ServerEndpointTable);

// Every player-data endpoint: its answer, and its effect as the next reads see it.
TEST_P(ServerEndpointTable, PlayerData)
{
    InProcessServer server(GetParam());
    const std::string a = "device-a-0001";
    const std::string unknown = "device-never-created";
    // A profile reads coins, spins, scratches, daily, Math turns. The syncs add 120, 0 and 500,
    // the 501 is refused, and the balance is 620. One turn of each kind is then spent, which takes
    // "620|5|3|1|10" to "620|4|2|0|9". The second DailyStore.php finds nothing left: the status is
    // 409, but the body is still the count, 0. Trans.php answers "Failed" with status 200 while
    // the player has no withdrawals.
    play(server, {
        {"POST", "FetchProfile.php", who(a), 404, "Failed: unknown device"},
        {"POST", "CreateProfile.php", form({{"Email", a}, {"Day", "10"}}), 200, "Created"},
        {"POST", "CreateProfile.php", form({{"Email", a}, {"Day", "11"}}), 200, "Exists"},
        {"POST", "FetchProfile.php", who(a), 200, "0|5|3|1|10"},

        {"POST", "SyncCoin.php", with(a, "CoinA", "120"), 200, "120"},
        {"POST", "SyncCoin.php", with(a, "CoinA", "0"), 200, "120"},
        {"POST", "SyncCoin.php", with(a, "CoinA", "500"), 200, "620"},
        {"POST", "SyncCoin.php", with(a, "CoinA", "501"), 400, "Failed: CoinA must be a whole number from 0 to 500"},
        {"POST", "FetchProfile.php", who(a), 200, "620|5|3|1|10"},

        {"POST", "Spin.php", who(a), 200, "5"},
        {"POST", "SpinStore.php", who(a), 200, "4"},
        {"POST", "Spin.php", who(a), 200, "4"},
        {"POST", "LuckyFetch.php", who(a), 200, "5"},
        {"POST", "LuckySpin.php", who(a), 200, "4"},
        {"POST", "LuckyFetch.php", who(a), 200, "4"},
        {"POST", "Scratch.php", who(a), 200, "3"},
        {"POST", "ScratchStore.php", who(a), 200, "2"},
        {"POST", "Daily.php", who(a), 200, "1"},
        {"POST", "DailyStore.php", who(a), 200, "0"},
        {"POST", "DailyStore.php", who(a), 409, "0"},
        {"POST", "Daily.php", who(a), 200, "0"},
        {"POST", "WatchAndWin.php", who(a), 200, "5"},
        {"POST", "WatchWinDecrease.php", who(a), 200, "4"},
        {"POST", "Math.php", with(a, "Turn", "0"), 200, "10"},
        {"POST", "Math.php", with(a, "Turn", "1"), 200, "9"},
        {"POST", "Math.php", with(a, "Turn", "2"), 400, "Failed: Turn must be 0 or 1"},
        {"POST", "Math.php", with(a, "Turn", "-1"), 400, "Failed: Turn must be 0 or 1"},
        {"POST", "Math.php", with(a, "Turn", "0"), 200, "9"},
        {"POST", "FetchProfile.php", who(a), 200, "620|4|2|0|9"},

        {"GET", "time.php", "", 200, "2024-03-10"},
        {"POST", "FetchDay.php", who(a), 200, "2024-03-10"},
        {"POST", "ResetCount.php", form({{"Email", a}, {"Day", "11"}}), 200, "620|4|2|0"},
        {"POST", "SyncDay.php", form({{"Email", a}, {"Day", "11"}}), 200, "ok"},
        {"POST", "FetchDay.php", who(a), 200, "2024-03-10"},

        {"POST", "Trans.php", who(a), 200, "Failed"},
        {"POST", "fetchValues.php", form({{"Email", a}, {"ACoin", "0"}, {"TName", "t1"}}), 200, "1"},
        {"POST", "fetchValues.php", form({{"Email", a}, {"ACoin", "0"}, {"TName", "t1"}}), 200, "0"},
        {"POST", "fetchValues.php", form({{"Email", a}, {"ACoin", "7"}, {"TName", "t2"}}), 200, "1"},
        {"POST", "seen.php", who(a), 200, "ok"},
        {"POST", "seen.php", who(a), 200, "ok"},
        {"POST", "impression.php", who(a), 200, "ok"},
        {"GET", "CheckConn.php", "", 200, "online"},

        {"POST", "/Share/Joined.php", form({{"ip", "203.0.113.7"}}), 200, "ok"},
        {"POST", "/Share/Joined.php", form({{"ip", ""}}), 200, "ok"},
        {"POST", "/Share/Joined.php", form({{"ip", "not-an-address"}}), 400, "Failed: ip is not an address"},
        {"GET", "/Share/myIP.php", "", 200, "127.0.0.1"},
        {"GET", "/healthz", "", 200, "ok"},
    });

    // Every player endpoint refuses an unknown device and changes nothing.
    for (const char* file : {"FetchProfile.php", "FetchDay.php", "ResetCount.php", "SyncDay.php", "Spin.php",
                             "SpinStore.php", "LuckyFetch.php", "LuckySpin.php", "Scratch.php", "ScratchStore.php",
                             "Daily.php", "DailyStore.php", "WatchAndWin.php", "WatchWinDecrease.php", "Trans.php",
                             "seen.php", "impression.php"}) {
        // The identifier is the only field these endpoints need here. Those that need more are
        // called after the loop with acceptable values, so that their 404 comes from the unknown
        // device and not from a missing field.
        const auto response = server.post(file, who(unknown));
        EXPECT_EQ(response.status, 404) << file;
        EXPECT_EQ(response.body, "Failed: unknown device") << file;
    }
    EXPECT_EQ(server.post("SyncCoin.php", with(unknown, "CoinA", "5")).status, 404);
    EXPECT_EQ(server.post("Math.php", with(unknown, "Turn", "1")).status, 404);
    EXPECT_EQ(server.post("fetchValues.php", form({{"Email", unknown}, {"ACoin", "0"}, {"TName", "t1"}})).status, 404);
    EXPECT_EQ(server.post("Withdraw.php", form({{"Email", unknown}, {"Phone", "9876543210"}, {"Point", "20000"},
                                                {"Method", "Paytm"}}))
                  .status,
              404);
    // The one row is the player created in the table, so none of the refused requests created a
    // player on the way.
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM players"), 1);

    // Effects kept beside the answers.
    EXPECT_EQ(server.scalar("SELECT SUM(count) FROM usage_marks WHERE kind = 'seen'"), 2);
    // One impression was sent for the known player. The refused one for the unknown device must
    // not be counted.
    EXPECT_EQ(server.scalar("SELECT SUM(count) FROM usage_marks WHERE kind = 'impression'"), 1);
    // The ACoin value is recorded with the visit but not paid out: the ledger count below has no
    // row for it.
    EXPECT_EQ(server.scalar("SELECT last_acoin FROM task_visits WHERE task = 't2'"), 7);
    // Three joins were posted. The one with a malformed address was refused and left no row.
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM referral_joins"), 2);
    // An empty ip is accepted and kept as NULL, with the address of the connection beside it.
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM referral_joins WHERE reported_ip IS NULL AND peer_ip = '127.0.0.1'"), 1);
    // The two rows are the syncs of 120 and 500. The refused 501 adds none.
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM ledger"), 2) << "one row per balance change, none for a 0 sync";
    expectLedgerMatches(server);
}

// Has a suite name of its own because GoogleTest does not allow TEST and fixture-based tests in
// one suite. It reads the raw bytes of the database file, so it is not run per store.
TEST(ServerEndpointTableFile, PlayersAreKeptByHashOnly)
{
    InProcessServer server;
    const std::string id = "raw-identifier-that-must-not-be-stored";
    server.newPlayer(id);
    // Closed before the files are read, so that the server is no longer writing to them.
    server.app().close();
    std::ifstream file(server.databasePath(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // In SQLite's write-ahead mode, recent commits may still be in this file and not yet in the
    // main one. If it does not exist, the stream yields nothing and the append adds nothing.
    std::ifstream wal(server.databasePath() + "-wal", std::ios::binary);
    bytes.append((std::istreambuf_iterator<char>(wal)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(id), std::string::npos);
    // Shows that the bytes really include the player's data. Without this, the check above would
    // also pass on an empty or unreadable file.
    EXPECT_NE(bytes.find(referralCodeFor(id)), std::string::npos);
}

TEST_P(ServerEndpointTable, Withdrawals)
{
    auto settings = InProcessServer::testSettings();
    // Enough for both withdrawals in the table, so the refusals there come from the rule under
    // test and not from an empty balance.
    settings.startingBalance = 100000;
    settings.limits.enabled = false;  // refills the balance by syncs far above a day's earnings
    InProcessServer server(settings, GetParam());
    const std::string a = server.newPlayer("device-withdraw");
    // Takes the phone last, unlike the order of the form fields, so the tables read amount,
    // method, phone.
    auto withdraw = [&](const std::string& points, const std::string& method, const std::string& phone) {
        return form({{"Email", a}, {"Phone", phone}, {"Point", points}, {"Method", method}});
    };
    const std::string phone = "9876543210";
    // The balance goes 100000, 80000 after the first withdrawal and 35000 after the 45000 one.
    // Asking for 35001 is one coin too many and gets 409, while amounts below a method's minimum
    // get 400. The tests sit right at the limits: 19999 fails for GPay, 44999 for Paypal, and 9 or
    // 65 characters for the phone. The last step still finds 35000 coins, so no refusal took
    // anything, and withdrawing spends no turns.
    play(server, {
        {"POST", "Withdraw.php", withdraw("20000", "Paytm", phone), 200, "80000"},
        {"POST", "Trans.php", who(a), 200, "20000 pending|2024-03-10"},
        {"POST", "Withdraw.php", withdraw("19999", "GPay", phone), 400, "Failed: the smallest GPay withdrawal is 20000 coins"},
        {"POST", "Withdraw.php", withdraw("44999", "Paypal", "player@example.org"), 400,
         "Failed: the smallest Paypal withdrawal is 45000 coins"},
        {"POST", "Withdraw.php", withdraw("45000", "Paypal", "player@example.org"), 200, "35000"},
        {"POST", "Withdraw.php", withdraw("35001", "GPay", phone), 409, "Failed: not enough coins"},
        {"POST", "Withdraw.php", withdraw("20000", "Bank", phone), 400, "Failed: Method must be Paytm, Paypal or GPay"},
        {"POST", "Withdraw.php", withdraw("20000", "paytm", phone), 400, "Failed: Method must be Paytm, Paypal or GPay"},
        {"POST", "Withdraw.php", withdraw("20000", "GPay", "987654321"), 400, "Failed: Phone must have 10 to 64 characters"},
        {"POST", "Withdraw.php", withdraw("20000", "GPay", std::string(65, '9')), 400, "Failed: Phone too long"},
        {"POST", "Withdraw.php", withdraw("20000.5", "GPay", phone), 400, "Failed: Point must be a whole number of coins"},
        {"POST", "FetchProfile.php", who(a), 200, "35000|5|3|1|10"},
    });
    // Ten characters of any script count as ten, not as their bytes.
    EXPECT_EQ(server.post("Withdraw.php", withdraw("20000", "GPay", "\xd9\xa9\xd9\xa8\xd9\xa7\xd9\xa6\xd9\xa5\xd9\xa4"
                                                                    "\xd9\xa3\xd9\xa2\xd9\xa1\xd9\xa0"))
                  .body,
              "15000");

    // The history holds the five newest, newest first.
    for (int i = 0; i < 170; ++i)
        server.post("SyncCoin.php", with(a, "CoinA", "500"));  // 100000 again
    // The balance was 15000, and 170 syncs of 500 add 85000. The four withdrawals take 80006 of
    // the 100000, so none is refused. Their amounts differ by one coin because they share a date,
    // and the amount is what shows their order in the history.
    for (int i = 0; i < 4; ++i)
        server.post("Withdraw.php", withdraw(std::to_string(20000 + i), "GPay", phone));
    // The last entry is the 20000 withdrawal with the non-Latin digits. The two from the table are
    // older and have dropped out of the list.
    EXPECT_EQ(server.post("Trans.php", who(a)).body,
              "20003 pending|2024-03-10|20002 pending|2024-03-10|20001 pending|2024-03-10|20000 pending|2024-03-10|"
              "20000 pending|2024-03-10");
    // Two from the table, one with the non-Latin digits and four from the loop. Refused requests
    // leave no row, and the ones missing from the history are still stored.
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM withdrawals"), 7);
    // Holds only if the starting balance and the withdrawals are in the ledger along with the
    // syncs.
    expectLedgerMatches(server);
}

TEST_P(ServerEndpointTable, ShareAndWin)
{
    InProcessServer server(GetParam());
    const std::string a = server.newPlayer("device-share-a");
    const std::string b = server.newPlayer("device-share-b");
    const std::string c = server.newPlayer("device-share-c");
    // The code is computed from the identifier, so the test can work it out without asking the
    // server.
    const std::string codeA = referralCodeFor(a);
    const std::string codeB = referralCodeFor(b);
    std::string lowerB = codeB;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and char may be signed.
    for (auto& ch : lowerB)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto share = [](const std::string& id, const std::string& code) { return form({{"Email", id}, {"Code", code}}); };

    // The first three refusals do not use up the player's one redemption, since the fourth step is
    // accepted. Codes match in either letter case, and the answer repeats the code as it was
    // typed. Afterwards a second code is refused, whether it is the same one or another. Two
    // players may redeem each other's codes. Both a and b then redeemed once and had their own
    // code redeemed once, and those two together are worth 200 coins; how they divide is not shown
    // here. The refused attempt with c's code leaves c at 0.
    play(server, {
        {"POST", "ShareandWin.php", share(a, codeA), 409, "Failed: that is your own code"},
        {"POST", "ShareandWin.php", share(a, "AAAAAAAAAAAA"), 404, "Failed: unknown code"},
        {"POST", "ShareandWin.php", share(a, "SHORT"), 400, "Failed: not a referral code"},
        {"POST", "ShareandWin.php", share(a, lowerB), 200, "Accepted " + lowerB},
        {"POST", "ShareandWin.php", share(a, codeB), 409, "Failed: a code was already redeemed"},
        {"POST", "ShareandWin.php", share(a, referralCodeFor(c)), 409, "Failed: a code was already redeemed"},
        {"POST", "ShareandWin.php", share(b, codeA), 200, "Accepted " + codeA},
        {"POST", "FetchProfile.php", who(a), 200, "200|5|3|1|10"},
        {"POST", "FetchProfile.php", who(b), 200, "200|5|3|1|10"},
        {"POST", "FetchProfile.php", who(c), 200, "0|5|3|1|10"},
    });
    expectLedgerMatches(server);
}

TEST(ServerEndpointTableRoutes, MethodsAndPaths)
{
    InProcessServer server;
    // A known path with the wrong method gets 405, an unknown path gets 404, and the bare folder
    // counts as unknown. Static files follow the same rule: POST to an existing picture is 405,
    // GET of a missing one is 404.
    play(server, {
        {"GET", "FetchProfile.php", "", 405, "Failed: method not allowed"},
        {"POST", "time.php", "", 405, "Failed: method not allowed"},
        {"GET", "hidez.php", "", 405, "Failed: method not allowed"},
        {"DELETE", "SyncCoin.php", "", 405, "Failed: method not allowed"},
        {"GET", "nothing.php", "", 404, "Failed: not found"},
        {"GET", "/zorvane2/NewDesign/", "", 404, "Failed: not found"},
        {"POST", "/static/banner1.png", "", 405, "Failed: method not allowed"},
        {"GET", "/static/missing.png", "", 404, "Failed: not found"},
    });
    // Checked apart from the table, because a step compares status and body but not the content
    // type.
    EXPECT_EQ(server.send("GET", "/static/banner1.png").contentType, "image/png");
}

} // namespace
} // namespace zorvane::server
