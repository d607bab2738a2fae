/*
 * Fills a server's database through its HTTP endpoints, then moves the data between SQLite and
 * PostgreSQL with the admin export and import commands. The export text is the yardstick: it is
 * taken from one database, fed to an empty one and compared with what that one exports in turn.
 * The filled server is closed before the commands read its database. A second test feeds broken
 * exports to import and expects each to be refused with nothing stored.
 */
#include "store/StoreFactory.hpp"
#include "core/ReferralCode.hpp"
#include "support/TestSupport.hpp"

#include <future>
#include <gtest/gtest.h>

namespace zorvane::server {
namespace {

using testing::form;
using testing::InProcessServer;
using testing::runServerCommand;
using testing::StoreKind;
using testing::TestDatabase;

// Balances to withdraw from, and controls tight enough to leave refusals behind.
Settings fillSettings()
{
    auto settings = InProcessServer::testSettings();
    settings.startingBalance = 30000;
    // Low enough for six syncs of about 400 coins to run into it, while the starting balance alone
    // covers the withdrawal of 20000.
    settings.limits.dailyCoinCeiling = 2000;
    settings.limits.profilesPerAddressPerHour = 1;
    return settings;
}

// A database with a row in every table, some of them made by the operator.
void fill(InProcessServer& server)
{
    // Of the five names used here, a, b, c and the first of the last pair become players, which is
    // the count of 4 that the check after the import looks for.
    const std::string a = server.newPlayer("device-move-a");
    const std::string b = server.newPlayer("device-move-b");
    server.newPlayer("device-move-c@example.org");
    // The first four add 400 + 401 + 402 + 403 = 1606. The fifth would make it 2010, over the
    // ceiling of 2000, and the sixth 2011, so neither fits.
    for (int i = 0; i < 6; ++i)
        server.post("SyncCoin.php", form({{"Email", a}, {"CoinA", std::to_string(400 + i)}}));  // the 5th is refused
    server.post("SyncCoin.php", form({{"Email", b}, {"CoinA", "250"}}));
    // The phone holds a real tab and then a backslash followed by the letter n, so an export that
    // separates its columns with tabs has to escape both to return them unchanged.
    EXPECT_EQ(server.post("Withdraw.php", form({{"Email", a}, {"Phone", "98765\t43210\\n"}, {"Point", "20000"},
                                                 {"Method", "Paytm"}})).status,
              200);
    EXPECT_EQ(server.post("ShareandWin.php", form({{"Email", b}, {"Code", referralCodeFor(a)}})).status, 200);
    server.post("SpinStore.php", form({{"Email", a}}));
    server.post("fetchValues.php", form({{"Email", a}, {"ACoin", "7"}, {"TName", "t12"}}));
    server.post("seen.php", form({{"Email", b}}));
    server.post("impression.php", form({{"Email", b}}));
    server.send("POST", "/Share/Joined.php", form({{"ip", "203.0.113.7"}}));
    server.send("POST", "/Share/Joined.php", form({{"ip", ""}}));
    // Both come from one address within the hour, where the settings allow a single profile.
    for (const char* fresh : {"device-move-e", "device-move-f"})  // the second one is refused
        server.send("POST", "/zorvane2/NewDesign/CreateProfile.php", form({{"Email", fresh}}), "198.51.100.4");
    server.clock().advance(std::chrono::hours(24));
    server.post("ResetCount.php", form({{"Email", a}, {"Day", "11"}}));
    server.app().close();
}

std::string exported(const std::string& url)
{
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value;
    // after a failure the caller still gets whatever was printed.
    const auto result = runServerCommand({"admin", "export", "--database", url});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

// SQLite to PostgreSQL and back: every row arrives as it was, the ledger
// checks, and a server on the new database goes on where the old one stopped.
TEST(ServerMove, SqliteToPostgresAndBackKeepsEveryRow)
{
    InProcessServer source(fillSettings(), StoreKind::sqlite);
    fill(source);
    // Number 1 is the only withdrawal that fill() makes.
    ASSERT_EQ(runServerCommand({"admin", "withdrawals", "reject", "1", "--reason", "test", "--database", source.databaseUrl()}).exitCode, 0);
    // Through the store, not the command: the command refuses a tab now, but an
    // older database may hold one, and the export must carry it.
    auto operators = openOperatorStore(source.databaseUrl()).value();
    ASSERT_TRUE(operators->setContent("top_text", "Moved\nwith\ttabs", "cli:test", 0));
    ASSERT_TRUE(operators->hold(referralCodeFor("device-move-a"), "moved with it", "cli:test", 1));
    // Taken after the last write to the source, because the PostgreSQL export is later compared
    // with this text byte for byte.
    const std::string dump = exported(source.databaseUrl());
    EXPECT_NE(dump.find("\ttest\n"), std::string::npos) << "the rejection's reason, the row's last column";
    EXPECT_NE(dump.find("\t127.0.0.1\n"), std::string::npos) << "the redemption's address";
    // The newline before and the tab after pin each name to the first column of a line, so the
    // same word inside a value doesn't count. Without a row in each table, the comparison further
    // down could pass while a table is being dropped.
    for (const char* table : {"\nplayers\t", "\nledger\t", "\nwithdrawals\t", "\nreferrals\t", "\ntask_visits\t",
                              "\nusage_marks\t", "\nreferral_joins\t", "\ncontent\t", "\nplayer_refusals\t",
                              "\naddress_refusals\t", "\nplayer_holds\t"})
        EXPECT_NE(dump.find(table), std::string::npos) << table;

    TestDatabase postgres(StoreKind::postgres);
    const auto imported = runServerCommand({"admin", "import", "--database", postgres.url()}, dump);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const auto check = runServerCommand({"admin", "check", "--database", postgres.url()});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_NE(check.out.find("4 players"), std::string::npos) << check.out;
    EXPECT_EQ(exported(postgres.url()), dump) << "the full comparison: every row of every table";

    // Once in, never twice: an import needs an empty database.
    const auto again = runServerCommand({"admin", "import", "--database", postgres.url()}, dump);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already has players"), std::string::npos) << again.err;

    // The server on PostgreSQL answers the moved players, and new rows follow the old ones.
    {
        auto settings = fillSettings();
        settings.database = postgres.url();
        auto opened = ServerApplication::open(settings, std::make_shared<testing::FakeClock>(testing::utcNoon(1)));
        ASSERT_TRUE(opened) << opened.message();
        auto& app = *opened.value();
        auto ask = [&app](const std::string& file, const std::string& body) {
            // The callback holds this local promise by reference; waiting on the future below
            // keeps it alive until the answer has come, and turns the dispatch into a plain call.
            std::promise<HttpResponse> answer;
            HttpRequest request;
            request.method = "POST";
            request.path = "/zorvane2/NewDesign/" + file;
            request.body = body;
            request.peerAddress = "127.0.0.1";
            request.contentType = "application/x-www-form-urlencoded";
            app.router().dispatch(std::move(request), [&answer](HttpResponse r) { answer.set_value(std::move(r)); });
            return answer.get_future().get().body;
        };
        const std::string before = ask("FetchProfile.php", form({{"Email", "device-move-b"}}));
        // The balance is the 30000 start plus 250 synced, plus 100 from b's other calls in fill().
        // The next sync of 5 must build on it, giving 30355.
        EXPECT_EQ(before, "30350|5|3|1|10");
        EXPECT_EQ(ask("SyncCoin.php", form({{"Email", "device-move-b"}, {"CoinA", "5"}})), "30355");
        EXPECT_EQ(ask("CreateProfile.php", form({{"Email", "device-move-d"}})), "Created");
        app.close();
    }
    EXPECT_EQ(runServerCommand({"admin", "check", "--database", postgres.url()}).exitCode, 0);

    // And back again.
    const std::string moved = exported(postgres.url());
    TestDatabase back(StoreKind::sqlite);
    const auto returned = runServerCommand({"admin", "import", "--database", back.url()}, moved);
    ASSERT_EQ(returned.exitCode, 0) << returned.err;
    EXPECT_EQ(exported(back.url()), moved);
    EXPECT_EQ(runServerCommand({"admin", "check", "--database", back.url()}).exitCode, 0);
}

TEST(ServerMove, ACutOrDamagedExportChangesNothing)
{
    InProcessServer source(fillSettings(), StoreKind::sqlite);
    fill(source);
    const std::string dump = exported(source.databaseUrl());
    // Cuts at the last "end ", so the rows stay whole and just the closing line is lost.
    const std::string cut = dump.substr(0, dump.rfind("end "));
    std::string damaged = dump;
    // The searched text is 8 characters long, newline and tab included, so this overwrites the
    // first character of the first ledger row's first value and leaves the length as it was.
    damaged.replace(damaged.find("\nledger\t") + 8, 1, "x");
    for (const auto kind : {StoreKind::sqlite, StoreKind::postgres}) {
        // One target serves all three texts: a refused import that left players behind would make
        // the next one fail for that reason instead of the expected one.
        TestDatabase target(kind);
        for (const auto& [text, why] : std::vector<std::pair<std::string, std::string>>{
                 {cut, "incomplete"}, {damaged, "not an integer"}, {"hello\n", "not a zorvane export"}}) {
            const auto result = runServerCommand({"admin", "import", "--database", target.url()}, text);
            EXPECT_EQ(result.exitCode, 1) << why;
            EXPECT_NE(result.err.find(why), std::string::npos) << result.err;
            EXPECT_EQ(target.scalar("SELECT COUNT(*) FROM players"), 0) << why;
            EXPECT_EQ(target.scalar("SELECT COUNT(*) FROM ledger"), 0) << why;
        }
    }
}

} // namespace
} // namespace zorvane::server
