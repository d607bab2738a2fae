/*
 * Sends malformed, contradictory and out-of-range requests to an in-process server and compares a
 * text dump of the database from before with one from after, so a refusal counts only if it also
 * left no trace. The fixture starts a server for the store kind under test and registers two
 * players with 50000 coins. One test walks a long table of bad bodies; the others take a turn too
 * many, SQL-like text that is legitimately kept, a body that is not a form, and the client address
 * read from a forwarding header. The stored rows are read through a second store opened on the
 * server's own database URL.
 */
#include "core/ReferralCode.hpp"
#include "store/StoreFactory.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace zorvane::server {
namespace {

using testing::encode;
using testing::form;
using testing::InProcessServer;

// Everything a request could have changed, as one text: every row of every table.
std::string snapshot(const std::string& databaseUrl)
{
    // A store of its own on the same database shows what was really written. A failed open throws
    // and fails the test; returning an empty text would make two failures compare as equal.
    auto opened = openOperatorStore(databaseUrl);
    if (!opened)
        throw std::runtime_error(opened.message());
    std::string rows;
    opened.value()->exportRows([&rows](const TableSpec& table, const TableRow& row) {
        rows += table.name;
        // NULL is spelled out so that a column changing from NULL to an empty string still alters
        // the text. Comparing two snapshots also relies on exportRows giving the rows in the same
        // order both times.
        for (const auto& value : row)
            rows += "|" + value.value_or("NULL");
        rows += "\n";
    });
    return rows;
}

// One request that must be refused. A file without a leading slash is a name in the app's
// directory; why is printed when an expectation fails, so it should name the one flaw in the body.
struct BadRequest {
    std::string file;
    std::string body;  // already encoded
    std::string why;
};

class ServerBadInput : public ::testing::TestWithParam<testing::StoreKind> {
protected:
    void SetUp() override
    {
        auto settings = InProcessServer::testSettings();
        // The withdrawal rows depend on this figure: 20000 is affordable, so those rows fail for
        // their own flaw and not for lack of coins, while 50001 is one coin too many.
        settings.startingBalance = 50000;
        server = std::make_unique<InProcessServer>(settings, GetParam());
        server->newPlayer(player);
        server->newPlayer(friendId);
    }

    // Puts the known player's Email first and encodes the lot. Bodies that need a raw percent
    // escape are written by hand, because form would encode the percent sign itself.
    std::string with(std::initializer_list<std::pair<std::string, std::string>> fields) const
    {
        std::vector<std::pair<std::string, std::string>> all{{"Email", player}};
        all.insert(all.end(), fields.begin(), fields.end());
        return form(all);
    }

    const std::string player = "device-bad-input";
    // Registered as well, so its referral code is a real one: the Code rows that use it fail only
    // for the added blank or the repeated field.
    const std::string friendId = "device-bad-input-friend";
    std::unique_ptr<InProcessServer> server;
};
ZORVANE_ON_BOTH_STORES(ServerBadInput);

// The snapshot is compared once, after the loop. A row that is refused but still writes something
// therefore fails the last line without being named; to find it, move the comparison into the
// loop.
TEST_P(ServerBadInput, EveryFieldRefusedAndNothingChanged)
{
    const std::string email = "Email=" + encode(player);
    const std::string sql = "'; DROP TABLE players; --";
    const std::string quote = "\"' OR '1'='1";
    const std::string phone = "9876543210";
    // In a form body + stands for a blank and %2B for a plus sign, so CoinA=+5 arrives as " 5" and
    // CoinA=%2B5 as "+5". 18446744073709551617 is 2^64 + 1: a parser that wrapped round in 64 bits
    // would read it as an acceptable 1. %D9%A5 is valid UTF-8 for a digit outside ASCII, whereas
    // %FF and %C3%28 are not valid UTF-8 at all.
    const std::vector<BadRequest> cases = {
        // The identifier.
        {"SyncCoin.php", "CoinA=5", "no Email"},
        {"SyncCoin.php", "Email=&CoinA=5", "empty Email"},
        {"SyncCoin.php", "Email=" + std::string(129, 'x') + "&CoinA=5", "Email above 128 characters"},
        {"SyncCoin.php", email + "&" + email + "&CoinA=5", "Email twice"},
        {"SyncCoin.php", "Email=" + encode(player) + "%FF&CoinA=5", "Email not UTF-8"},
        {"SyncCoin.php", "Email=" + encode(sql) + "&CoinA=5", "SQL as Email"},
        {"SyncCoin.php", "Email=" + encode(quote) + "&CoinA=5", "quotes as Email"},
        {"SyncCoin.php", "Email=" + encode(player.substr(0, 10)) + "&CoinA=5", "a prefix of a known Email"},
        // Coin syncs.
        {"SyncCoin.php", email, "no CoinA"},
        {"SyncCoin.php", email + "&CoinA=", "empty CoinA"},
        {"SyncCoin.php", email + "&CoinA=5&CoinA=5", "CoinA twice"},
        {"SyncCoin.php", email + "&CoinA=-5", "negative"},
        {"SyncCoin.php", email + "&CoinA=%2B5", "plus sign"},
        {"SyncCoin.php", email + "&CoinA=+5", "leading blank"},
        {"SyncCoin.php", email + "&CoinA=5+", "trailing blank"},
        {"SyncCoin.php", email + "&CoinA=5.0", "decimal point"},
        {"SyncCoin.php", email + "&CoinA=1e2", "exponent"},
        {"SyncCoin.php", email + "&CoinA=0x10", "hex"},
        {"SyncCoin.php", email + "&CoinA=five", "word"},
        {"SyncCoin.php", email + "&CoinA=501", "above the largest sync"},
        {"SyncCoin.php", email + "&CoinA=18446744073709551617", "64-bit overflow"},
        {"SyncCoin.php", email + "&CoinA=9223372036854775807", "int64 max"},
        {"SyncCoin.php", email + "&CoinA=%D9%A5", "Arabic-Indic digit"},
        {"SyncCoin.php", email + "&CoinA=" + encode("5; UPDATE players SET coins=1e9"), "SQL in CoinA"},
        {"SyncCoin.php", email + "&CoinA=" + encode(quote), "quotes in CoinA"},
        // Turns.
        {"Math.php", email, "no Turn"},
        {"Math.php", email + "&Turn=01", "Turn 01"},
        {"Math.php", email + "&Turn=+1", "Turn with blank"},
        {"Math.php", email + "&Turn=1&Turn=1", "Turn twice"},
        {"Math.php", email + "&Turn=" + encode(sql), "SQL in Turn"},
        // Withdrawals.
        {"Withdraw.php", with({{"Point", "20000"}, {"Method", "Paytm"}}), "no Phone"},
        {"Withdraw.php", with({{"Phone", phone}, {"Method", "Paytm"}}), "no Point"},
        {"Withdraw.php", with({{"Phone", phone}, {"Point", "20000"}}), "no Method"},
        {"Withdraw.php", with({{"Phone", phone}, {"Point", "-20000"}, {"Method", "Paytm"}}), "negative Point"},
        {"Withdraw.php", with({{"Phone", phone}, {"Point", "+20000"}, {"Method", "Paytm"}}), "signed Point"},
        {"Withdraw.php", with({{"Phone", phone}, {"Point", "0"}, {"Method", "Paytm"}}), "zero Point"},
        {"Withdraw.php", with({{"Phone", phone}, {"Point", "99999999999999999999"}, {"Method", "Paytm"}}), "overflow"},
        {"Withdraw.php", with({{"Phone", phone}, {"Point", "9223372036854775807"}, {"Method", "Paytm"}}), "int64 max"},
        {"Withdraw.php", with({{"Phone", phone}, {"Point", "50001"}, {"Method", "Paytm"}}), "above the balance"},
        {"Withdraw.php", with({{"Phone", phone}, {"Point", "20000 OR 1=1"}, {"Method", "Paytm"}}), "SQL in Point"},
        {"Withdraw.php", with({{"Phone", phone}, {"Point", "20000"}, {"Method", "Paytm' --"}}), "SQL in Method"},
        {"Withdraw.php", with({{"Phone", phone}, {"Point", "20000"}, {"Method", ""}}), "empty Method"},
        {"Withdraw.php", with({{"Phone", ""}, {"Point", "20000"}, {"Method", "Paytm"}}), "empty Phone"},
        {"Withdraw.php", email + "&Phone=" + phone + "%C3%28&Point=20000&Method=Paytm", "Phone not UTF-8"},
        {"Withdraw.php", email + "&Phone=" + phone + "&Phone=" + phone + "&Point=20000&Method=Paytm", "Phone twice"},
        {"Withdraw.php", email + "&Phone=" + phone + "&Point=20000&Point=20000&Method=Paytm", "Point twice"},
        // Referral codes.
        {"ShareandWin.php", email, "no Code"},
        {"ShareandWin.php", with({{"Code", ""}}), "empty Code"},
        {"ShareandWin.php", with({{"Code", sql}}), "SQL as Code"},
        {"ShareandWin.php", with({{"Code", "' OR 1=1 --"}}), "short SQL as Code"},
        {"ShareandWin.php", with({{"Code", referralCodeFor(friendId) + " "}}), "Code with a blank"},
        {"ShareandWin.php", email + "&Code=A&Code=" + referralCodeFor(friendId), "Code twice"},
        // Task checks.
        {"fetchValues.php", with({{"ACoin", "0"}}), "no TName"},
        {"fetchValues.php", with({{"TName", "t1"}}), "no ACoin"},
        {"fetchValues.php", with({{"ACoin", "0"}, {"TName", "players"}}), "a table name"},
        {"fetchValues.php", with({{"ACoin", "0"}, {"TName", "t1; DROP TABLE task_visits"}}), "SQL in TName"},
        {"fetchValues.php", with({{"ACoin", "0"}, {"TName", "t12345"}}), "five digits"},
        {"fetchValues.php", with({{"ACoin", "0"}, {"TName", "T1"}}), "capital T"},
        {"fetchValues.php", with({{"ACoin", "0"}, {"TName", "t"}}), "no digits"},
        {"fetchValues.php", with({{"ACoin", "0"}, {"TName", "t-1"}}), "sign"},
        {"fetchValues.php", with({{"ACoin", "abc"}, {"TName", "t1"}}), "ACoin a word"},
        {"fetchValues.php", with({{"ACoin", "1.5"}, {"TName", "t1"}}), "ACoin a fraction"},
        {"fetchValues.php", with({{"ACoin", "99999999999"}, {"TName", "t1"}}), "ACoin overflow"},
        // The referral host.
        {"/Share/Joined.php", "", "no ip"},
        {"/Share/Joined.php", "ip=" + encode("1.2.3.4'; --"), "SQL in ip"},
        {"/Share/Joined.php", "ip=1.2.3.4&ip=1.2.3.4", "ip twice"},
        {"/Share/Joined.php", "ip=%", "broken escape"},
        {"/Share/Joined.php", "ip=1.2.3.4%00", "NUL after an address"},
    };

    const auto before = snapshot(server->databaseUrl());
    for (const auto& c : cases) {
        const auto path = c.file.starts_with('/') ? c.file : "/zorvane2/NewDesign/" + c.file;
        const auto response = server->send("POST", path, c.body);
        // The two bounds go together: below 400 the input was accepted, from 500 on it broke the
        // handler. Which 4xx it is stays open.
        EXPECT_GE(response.status, 400) << c.why;
        EXPECT_LT(response.status, 500) << c.why;
        EXPECT_TRUE(response.body.starts_with("Failed")) << c.why << ": " << response.body;
        // With at most 80 bytes an answer cannot echo a long value such as the 129-character
        // Email.
        EXPECT_LE(response.body.size(), 80u) << c.why;
        // A refused code must not reveal the friend's real one or repeat the typed SQL. The search
        // for OR is case-sensitive and covers the whole answer, so the refusal texts of this
        // endpoint cannot contain a capital OR.
        if (c.file == "ShareandWin.php") {
            EXPECT_EQ(response.body.find(referralCodeFor(friendId)), std::string::npos) << c.why;
            EXPECT_EQ(response.body.find("OR"), std::string::npos) << c.why;
        }
    }
    EXPECT_EQ(snapshot(server->databaseUrl()), before);
}

// The first three posts use up the turns, and the snapshot is taken after them so that it includes
// what they wrote. The fourth is answered 409 with the body 0, not with a text starting with
// "Failed".
TEST_P(ServerBadInput, RefusedTurnStoresChangeNothing)
{
    for (int i = 0; i < 3; ++i)
        server->post("ScratchStore.php", form({{"Email", player}}));
    const auto before = snapshot(server->databaseUrl());
    const auto response = server->post("ScratchStore.php", form({{"Email", player}}));
    EXPECT_EQ(response.status, 409);
    EXPECT_EQ(response.body, "0");
    EXPECT_EQ(snapshot(server->databaseUrl()), before);
}

// Here the SQL-like text is valid input and the request succeeds: 50000 - 20000 leaves 30000. The
// three ledger rows are two starting balances and this withdrawal, so the DELETE inside the text
// had no effect.
TEST_P(ServerBadInput, TypedTextIsKeptVerbatimNeverRun)
{
    const std::string typed = "x'); DELETE FROM ledger; -- \"<b>\"";
    const auto response = server->post("Withdraw.php", with({{"Phone", typed}, {"Point", "20000"}, {"Method", "GPay"}}));
    EXPECT_EQ(response.body, "30000");
    EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM ledger"), 3);
    auto opened = openOperatorStore(server->databaseUrl());
    ASSERT_TRUE(opened) << opened.message();
    const auto rows = opened.value()->withdrawals({});
    // An assertion, because rows[0] below needs a row to exist.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].destination, typed);
}

// The JSON holds a known Email and a valid amount, so the content type alone accounts for the 415.
// The request is built by hand in order to set that type.
TEST_P(ServerBadInput, OtherBodiesThanFormsAreRefused)
{
    HttpRequest request;
    request.method = "POST";
    request.path = "/zorvane2/NewDesign/SyncCoin.php";
    request.contentType = "application/json";
    request.body = "{\"Email\":\"" + player + "\",\"CoinA\":5}";
    request.peerAddress = "127.0.0.1";
    int status = 0;
    server->app().router().dispatch(request, [&](HttpResponse response) { status = response.status; });
    EXPECT_EQ(status, 415);
}

// The last two arguments of send are the peer's address and the X-Forwarded-For text. The header
// is believed only when the peer is a configured proxy; in any other case the peer's own address
// is the answer.
TEST_P(ServerBadInput, ForwardedForCountsOnlyFromTrustedProxies)
{
    EXPECT_EQ(server->send("GET", "/Share/myIP.php", "", "198.51.100.20", "203.0.113.9").body, "198.51.100.20");

    auto settings = InProcessServer::testSettings();
    settings.trustedProxies = {"10.0.0.2"};
    InProcessServer proxied(settings);
    EXPECT_EQ(proxied.send("GET", "/Share/myIP.php", "", "10.0.0.2", "203.0.113.9").body, "203.0.113.9");
    // Of two entries the right-most counts; the one on the left could have been sent by the client
    // itself.
    EXPECT_EQ(proxied.send("GET", "/Share/myIP.php", "", "10.0.0.2", "1.1.1.1, 203.0.113.9").body, "203.0.113.9");
    // An entry that is no address is dropped, and the peer's address is used.
    EXPECT_EQ(proxied.send("GET", "/Share/myIP.php", "", "10.0.0.2", "junk").body, "10.0.0.2");
    EXPECT_EQ(proxied.send("GET", "/Share/myIP.php", "", "198.51.100.20", "203.0.113.9").body, "198.51.100.20");
}

} // namespace
} // namespace zorvane::server
