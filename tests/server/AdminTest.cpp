/*
 * Runs the server program's admin commands as child processes and checks their exit codes, their
 * output and what they leave in the database. The ServerAdmin tests start a server, create one
 * player over HTTP and then mix commands with web requests, so each side has to see the other's
 * changes. The ServerAdminPaths tests start no server and point commands at missing, empty and
 * foreign databases. In these tests 0 means success, 1 a refused request or a failed check, and 2
 * a malformed argument or an unusable database.
 */
#include "core/ReferralCode.hpp"
#include "store/StoreFactory.hpp"
#include "support/TestSupport.hpp"

#include <filesystem>
#include <fstream>
#include <pqxx/pqxx>
#include <pwd.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace zorvane::server {
namespace {

using testing::CommandResult;
using testing::form;
using testing::HttpClient;
using testing::runServerCommand;
using testing::ServerProcess;
using testing::TempDir;

const std::string kBase = "/zorvane2/NewDesign/";

// The operator's commands on the database of a running server.
class ServerAdmin : public ::testing::TestWithParam<testing::StoreKind> {
protected:
    // The order matters: the configuration file is closed at the end of its statement, before the
    // server gets its path, and the server needs the database's address as the client needs the
    // server's port. The starting balance of 60000 is the figure the tests below reckon from.
    void SetUp() override
    {
        std::ofstream(dir.file("server.toml")) << "starting_balance = 60000\nio_threads = 2\n";
        database = std::make_unique<testing::TestDatabase>(GetParam());
        server = std::make_unique<ServerProcess>(database->url(), std::vector<std::string>{"--config", dir.file("server.toml")});
        ASSERT_TRUE(server->started());
        client = std::make_unique<HttpClient>(server->port());
        ASSERT_EQ(client->post(kBase + "CreateProfile.php", form({{"Email", player}})).body, "Created");
    }

    // Turns {"check"} into "admin check --database <url>". The words are taken by value because
    // they are edited here. No input is passed on, so commands that need a password call
    // runServerCommand directly.
    CommandResult admin(std::vector<std::string> words)
    {
        words.insert(words.begin(), "admin");
        words.push_back("--database");
        words.push_back(database->url());
        return runServerCommand(words);
    }

    // Asks for a fixed 20000 points and gives back the page's body, which on success is the
    // balance left: 60000 - 20000 = "40000".
    std::string withdraw(const std::string& phone)
    {
        return client->post(kBase + "Withdraw.php",
                            form({{"Email", player}, {"Phone", phone}, {"Point", "20000"}, {"Method", "Paytm"}}))
            .body;
    }

    // Members are destroyed in reverse order, so the client and the server go before the database
    // they use, and the directory with the configuration goes last.
    TempDir dir;
    std::unique_ptr<testing::TestDatabase> database;
    const std::string player = "device-admin-0001";
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<HttpClient> client;
};
ZORVANE_ON_BOTH_STORES(ServerAdmin);

TEST_P(ServerAdmin, WithdrawalsArePaidOrRejectedWithTheCoinsGivenBack)
{
    // The phone number carries an escape character and a line break. The listing must drop those
    // control characters and keep the printable rest, so a player's text can neither steer the
    // operator's terminal nor fake a row of its own.
    ASSERT_EQ(withdraw("98765\x1b[2J43210\r\nFAKE LINE"), "40000");
    const auto listed = admin({"withdrawals", "list", "--status", "pending"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find(referralCodeFor(player)), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("98765[2J43210FAKE LINE"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(listed.out.find('\r'), std::string::npos);

    const auto rejected = admin({"withdrawals", "reject", "1", "--reason", "same phone as a farm"});
    EXPECT_EQ(rejected.exitCode, 0) << rejected.err;
    // The rejection gave the coins back: 40000 + 20000 = 60000, the first field.
    EXPECT_EQ(client->post(kBase + "FetchProfile.php", form({{"Email", player}})).body, "60000|5|3|1|10");
    EXPECT_EQ(admin({"withdrawals", "pay", "1", "--reference", "UTR-1"}).exitCode, 1) << "a rejected withdrawal cannot be paid";

    ASSERT_EQ(withdraw("9876543210"), "40000");
    EXPECT_EQ(admin({"withdrawals", "pay", "2", "--reference", "UTR-2"}).exitCode, 0);
    // Repeating a payment is an error even with the same reference, so an operator notices that it
    // was already made.
    const auto again = admin({"withdrawals", "pay", "2", "--reference", "UTR-2"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already paid"), std::string::npos) << again.err;
    EXPECT_EQ(admin({"withdrawals", "reject", "99", "--reason", "x"}).exitCode, 1);
    // The newest withdrawal comes first, each as amount with status and then a text that must
    // equal the answer of time.php. That answer is fetched again here, so the test relies on it
    // not changing since the withdrawals.
    EXPECT_EQ(client->post(kBase + "Trans.php", form({{"Email", player}})).body,
              "20000 paid|" + client->get(kBase + "time.php").body + "|20000 rejected|" +
                  client->get(kBase + "time.php").body);
    EXPECT_EQ(admin({"withdrawals", "list", "--status", "paid"}).out.find("rejected"), std::string::npos);
    EXPECT_NE(admin({"withdrawals", "list", "--status", "rejected"}).out.find("same phone as a farm"), std::string::npos);
    // There is no third withdrawal, and an unknown number such as 99 gives 1. The 2 shows that the
    // control character in the reference is refused before the withdrawal is looked up.
    EXPECT_EQ(admin({"withdrawals", "pay", "3", "--reference", "bad\x01ref"}).exitCode, 2);
    // Each decision is audited under the Unix account, as the console's are under the operator.
    const auto exported = admin({"export"}).out;
    const std::string user = "cli:" + std::string(getpwuid(geteuid())->pw_name);
    // Searched for as a part of the text, so a longer actor name that begins this way matches too.
    EXPECT_NE(exported.find(user), std::string::npos);
    EXPECT_NE(exported.find("reference UTR-2"), std::string::npos);

    // After a refund and a payment the balances must still agree with the ledger.
    const auto check = admin({"check"});
    EXPECT_EQ(check.exitCode, 0) << check.out;
}

TEST_P(ServerAdmin, PlayerShowPrintsTheReferralCode)
{
    std::string code = referralCodeFor(player);
    // The command gets the code in lower case but must print it in its own form, so the lookup
    // ignores case.
    std::string lower = code;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto shown = admin({"player", "show", lower});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("referral code: " + code), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("balance: 60000"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find(player), std::string::npos) << "the identifier is not kept, so never shown";
    EXPECT_EQ(admin({"player", "show", "AAAAAAAAAAAA"}).exitCode, 1);
    // The quote and the condition are treated as plain text of a code that nobody has. If they
    // reached the SQL, the player in the table would match and the exit code would be 0.
    EXPECT_EQ(admin({"player", "show", "' OR 1=1 --"}).exitCode, 1);
}

TEST_P(ServerAdmin, ContentChangesReachTheRunningServer)
{
    EXPECT_EQ(admin({"content", "set", "top_text", "Double coins today!"}).exitCode, 0);
    // The server has been running since SetUp and is not told of the change, so the page has to
    // read the text from the database and not from a copy made at start.
    EXPECT_EQ(client->get(kBase + "TopText.php").body, "Double coins today!");
    EXPECT_EQ(admin({"content", "get", "top_text"}).out, "Double coins today!\n");
    const auto listed = admin({"content", "list"});
    EXPECT_NE(listed.out.find("top_text\tDouble coins today!\n"), std::string::npos) << listed.out;
    // Nobody has set this key, so the list shows default values too.
    EXPECT_NE(listed.out.find("reward_mode\t1\n"), std::string::npos) << listed.out;
    const auto unknown = admin({"content", "set", "no_such_key", "x"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("top_text"), std::string::npos) << "the error lists the keys";
    EXPECT_NE(admin({"content", "bogus"}).exitCode, 0);
}

TEST_P(ServerAdmin, CommandLineChangesFollowTheConsolesRulesAndAreAuditedUnderTheUnixUser)
{
    // Kept to show that the refused banner lists below changed nothing.
    const auto before = admin({"content", "get", "banners"}).out;
    // Holds a script address, a quote that would end an HTML attribute, a backslash, a banner list
    // with an empty second part, one with three parts where they come in pairs, a mode that is not
    // a number, and a control character.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"privacy_link", "javascript:alert(1)"},
        {"privacy_link", "https://example.com/\"onmouseover=\"alert(1)"},
        {"home_banner_link", "https://example.com/a\\b"},
        {"banners", "https://example.com/a.png|"},
        {"banners", "https://example.com/a.png|https://example.com/|https://example.com/b.png"},
        {"reward_mode", "yes"},
        {"top_text", std::string("line\x01one")},
    };
    for (const auto& [key, value] : refused) {
        const auto result = admin({"content", "set", key, value});
        EXPECT_EQ(result.exitCode, 1) << key << " " << value;
        EXPECT_NE(result.err.find(key + " not set"), std::string::npos) << result.err;
    }
    EXPECT_EQ(admin({"content", "get", "banners"}).out, before);
    // Refused changes leave no audit row, so the count further down starts from zero.
    EXPECT_EQ(database->scalar("SELECT COUNT(*) FROM operator_actions"), 0);

    // The output ends in a line break, which the comparison with the audited earlier value has to
    // add.
    const auto oldLink = admin({"content", "get", "privacy_link"}).out;
    ASSERT_EQ(admin({"content", "set", "privacy_link", "https://example.com/privacy"}).exitCode, 0);
    // Refused for want of a password, so it adds no audit row either.
    ASSERT_EQ(admin({"operator", "add", "ops", "--role", "payer"}).exitCode, 1) << "no password given";
    // The second argument supplies the password, which is not a word of the command line.
    ASSERT_EQ(runServerCommand({"admin", "operator", "add", "ops", "--role", "payer", "--database", database->url()},
                               "a long enough password\n")
                  .exitCode,
              0);
    ASSERT_EQ(runServerCommand({"admin", "operator", "passwd", "ops", "--database", database->url()},
                               "another long password\n")
                  .exitCode,
              0);
    ASSERT_EQ(admin({"operator", "remove", "ops"}).exitCode, 0);

    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const std::string actor = std::string("cli:") + user->pw_name;
    auto store = openOperatorStore(database->url()).value();
    const auto page = store->actions(0, 10);
    // One content change plus adding the operator, changing the password and removing the operator
    // makes four rows; the refused commands are not among them.
    ASSERT_EQ(page.total, 4);
    const auto& rows = page.actions;  // newest first
    // Under sudo the name goes on with the account that called it, so both forms are accepted.
    EXPECT_TRUE(rows[3].operatorName == actor || rows[3].operatorName.starts_with(actor + " (sudo by "))
        << rows[3].operatorName;
    EXPECT_EQ(rows[3].action, "content");
    EXPECT_EQ(rows[3].target, "privacy_link");
    EXPECT_EQ(rows[3].detail, "https://example.com/privacy");
    // The row keeps the value that was replaced, so the old link can be found again after the
    // change. A missing earlier value compares as "none".
    EXPECT_EQ(rows[3].previous.value_or("none") + "\n", oldLink);
    // Rows 0 to 2 are the removal, the new password and the added operator. They must carry the
    // same actor as the content change, whichever form its name took.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].operatorName, rows[3].operatorName);
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].action, "operator");
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].target, "ops");
    }
    EXPECT_EQ(rows[2].detail, "added with the payer role");
    EXPECT_NE(rows[1].detail.find("password changed"), std::string::npos);
    EXPECT_NE(rows[0].detail.find("removed"), std::string::npos);
}

TEST_P(ServerAdmin, CheckFailsWhenABalanceLeavesItsLedger)
{
    // Five syncs write five ledger rows. The sixth one counted below was there from creating the
    // player.
    for (int i = 0; i < 5; ++i)
        client->post(kBase + "SyncCoin.php", form({{"Email", player}, {"CoinA", "100"}}));
    const auto passed = admin({"check"});
    EXPECT_EQ(passed.exitCode, 0) << passed.out;
    EXPECT_NE(passed.out.find("1 players, 6 ledger rows"), std::string::npos) << passed.out;
    // Raises the balance by one without a ledger row, which is just the difference that the check
    // has to find.
    database->execute("UPDATE players SET coins = coins + 1");
    // These statements go straight to the database, past the server's own code, so the database
    // itself has to refuse them.
    EXPECT_ANY_THROW(database->execute("DELETE FROM ledger")) << "the ledger is append-only";
    EXPECT_ANY_THROW(database->execute("UPDATE ledger SET delta = delta + 1")) << "the ledger is append-only";
    const auto failed = admin({"check"});
    EXPECT_EQ(failed.exitCode, 1);
    // The mismatch is named by referral code, which the operator can pass on to "player show".
    EXPECT_NE(failed.out.find("MISMATCH " + referralCodeFor(player)), std::string::npos) << failed.out;
    // The same setting may also come first, or from the environment's file.
    EXPECT_EQ(runServerCommand({"admin", "--database", database->url(), "check"}).exitCode, 1);
}

// Only `serve` creates a database: a mistyped path is an error that names it,
// for every command, and leaves no file behind.
TEST(ServerAdminPaths, CommandsOnAMissingDatabaseFailWithoutCreatingOne)
{
    TempDir dir;
    const auto typo = dir.file("typo.db");
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"check"}, {"content", "list"}, {"content", "set", "top_text", "x"}, {"withdrawals", "list"}}) {
        auto arguments = words;
        arguments.insert(arguments.begin(), "admin");
        arguments.insert(arguments.end(), {"--database", "sqlite:" + typo});
        const auto result = runServerCommand(arguments);
        EXPECT_EQ(result.exitCode, 2) << words.front() << ": " << result.out << result.err;
        EXPECT_NE(result.err.find(typo), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("passed"), std::string::npos) << result.out;
        // Tested after each command and not once at the end, so a failure names the command that
        // made the file.
        EXPECT_FALSE(std::filesystem::exists(typo)) << words.front();
    }
}

// A database that is not ours, or not yet: every command but `init` refuses
// it (exit 2) and adds nothing; `init` makes an empty one ours, never a
// foreign one.
TEST(ServerAdminPaths, CommandsRefuseADatabaseThatIsNotOursAndAddNothing)
{
    TempDir dir;
    const auto empty = dir.file("empty.db");
    // A file of zero bytes, which SQLite takes for a database without tables. A command that
    // merely wrote the header would already change its size.
    std::ofstream(empty).close();
    testing::TestDatabase otherSqlite(testing::StoreKind::sqlite);
    otherSqlite.execute("CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT)");
    const auto text = dir.file("notes.txt");
    std::ofstream(text) << "not a database at all\n";
    testing::TestDatabase otherPostgres(testing::StoreKind::postgres);
    otherPostgres.execute("CREATE TABLE notes(id integer PRIMARY KEY, body text)");
    const auto maintenance = testing::testClusterUrl();  // PostgreSQL's own `postgres` database

    // Gives a number that is only good for comparing one database with itself: the file size for
    // SQLite, the count of public tables for PostgreSQL.
    auto tableCount = [&](const std::string& url) -> std::int64_t {
        if (url.starts_with("sqlite:")) {
            // Cuts off the seven characters of "sqlite:" to get the path.
            const auto path = url.substr(7);
            return static_cast<std::int64_t>(std::filesystem::file_size(path));  // nothing written, not even a header
        }
        pqxx::connection c(url);
        pqxx::nontransaction t(c);
        return t.exec("SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public'")[0][0].as<std::int64_t>();
    };
    const std::vector<std::string> databases = {"sqlite:" + empty, otherSqlite.url(), "sqlite:" + text,
                                                otherPostgres.url(), maintenance};
    // Readers and writers are mixed, since a command that only reads could also create tables when
    // it opens the store.
    const std::vector<std::vector<std::string>> commands = {
        {"check"},           {"content", "list"},         {"content", "set", "top_text", "x"},
        {"withdrawals", "list"}, {"player", "show", "AAAAAAAAAAAA"}, {"operator", "add", "ops"},
        {"operator", "list"}, {"export"},
    };
    for (const auto& url : databases) {
        const auto before = tableCount(url);
        for (const auto& words : commands) {
            auto arguments = words;
            arguments.insert(arguments.begin(), "admin");
            arguments.insert(arguments.end(), {"--database", url});
            // The password is given to each command, so that "operator add" cannot fail merely for
            // want of one and has to fail because of the database.
            const auto result = runServerCommand(arguments, "a long enough password\n");
            EXPECT_EQ(result.exitCode, 2) << url << " " << words.front() << ": " << result.out << result.err;
            // Which of the two messages comes depends on whether the database holds something
            // foreign or nothing yet.
            EXPECT_TRUE(result.err.find("not a Zorvane database") != std::string::npos ||
                        result.err.find("empty database") != std::string::npos)
                << result.err;
            EXPECT_EQ(result.out, "") << url << " " << words.front();
        }
        // Only the foreign databases are tried with "init". It would succeed on an empty one, so
        // the empty file is kept for the end, and PostgreSQL's maintenance database must not get
        // tables.
        if (url != "sqlite:" + empty && url != maintenance) {
            EXPECT_EQ(runServerCommand({"admin", "init", "--database", url}).exitCode, 2) << url;
        }
        EXPECT_EQ(tableCount(url), before) << url;
    }

    // From nothing to an operator, before any `serve`.
    const auto fresh = "sqlite:" + dir.file("new/zorvane.db");
    // Nothing exists at this address yet, so the command is refused. After "init" the same address
    // takes an operator and passes the check without any player in it.
    EXPECT_EQ(runServerCommand({"admin", "operator", "list", "--database", fresh}).exitCode, 2);
    const auto made = runServerCommand({"admin", "init", "--database", fresh});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(runServerCommand({"admin", "init", "--database", fresh}).exitCode, 0) << "init is safe to repeat";
    EXPECT_EQ(runServerCommand({"admin", "operator", "add", "ops", "--role", "admin", "--database", fresh},
                               "a long enough password\n")
                  .exitCode,
              0);
    EXPECT_EQ(runServerCommand({"admin", "check", "--database", fresh}).exitCode, 0);
    // The same file that each command in the loop refused is accepted by "init", and the check
    // passes on it from then on.
    EXPECT_EQ(runServerCommand({"admin", "init", "--database", "sqlite:" + empty}).exitCode, 0);
    EXPECT_EQ(runServerCommand({"admin", "check", "--database", "sqlite:" + empty}).exitCode, 0);
}

} // namespace
} // namespace zorvane::server
