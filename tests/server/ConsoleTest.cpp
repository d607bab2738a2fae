/*
 * Plays operators' browsers against an in-process server and checks logins, roles, forms, JSON
 * endpoints, the audit and the dashboard, then tests the login throttle, one-time codes and
 * password hashes without a server. Operator keeps cookies between requests and reads tokens from
 * the answers, so a login followed by further sends behaves as one session. The fixture seeds four
 * accounts in three roles and gives new players 60000 coins. Tests act as players through the
 * app's endpoints and as operators through the console, then compare balances, ledger and audit.
 * Where time has to pass they advance the server's clock instead of waiting.
 */
#include "console/ConsoleActions.hpp"
#include "console/LoginThrottle.hpp"
#include "console/Passwords.hpp"
#include "console/Totp.hpp"
#include "core/DayClock.hpp"
#include "core/ReferralCode.hpp"
#include "store/StoreFactory.hpp"
#include "support/TestSupport.hpp"

#include <fmt/format.h>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <fmt/format.h>

namespace zorvane::server {
namespace {

using testing::encode;
using testing::form;
using testing::InProcessServer;
using testing::StoreKind;

// All four seeded accounts share it, so a test switches operator by name alone.
const std::string kPassword = "correct horse battery staple";

// A browser's part, without a browser: cookies kept between requests, the
// console's forms and tokens read from the answers.
class Operator {
public:
    // The peer is the address the server sees the connection come from; tests vary it to play a
    // home address, a proxy or a guesser.
    explicit Operator(InProcessServer& server, std::string peer = "127.0.0.1") : server_(server), peer_(std::move(peer)) {}

    // Hands the request straight to the router, without a socket, adds the cookies kept so far and
    // afterwards stores those the answer sets. A POST is always marked as a form, so the body must
    // be form-encoded. If no answer comes within 30 seconds, the test records a failure and gets a
    // default response.
    HttpResponse send(const std::string& method, const std::string& target, const std::string& body = {},
                      const std::string& forwardedProto = {}, const std::string& forwardedFor = {})
    {
        HttpRequest request;
        request.method = method;
        // "/admin/audit?page=2" becomes the path "/admin/audit" and the query "page=2". Without a
        // question mark the position is npos, and substr keeps the whole target.
        const auto question = target.find('?');
        request.path = target.substr(0, question);
        if (question != std::string::npos)
            request.query = target.substr(question + 1);
        request.body = body;
        if (method == "POST")
            request.contentType = "application/x-www-form-urlencoded";
        request.peerAddress = peer_;
        request.forwardedProto = forwardedProto;
        request.forwardedFor = forwardedFor;
        // Joined as a browser does it, name=value pairs separated by a semicolon and a blank; the
        // map makes the order alphabetical.
        for (const auto& [name, value] : cookies_)
            request.cookie += (request.cookie.empty() ? "" : "; ") + name + "=" + value;
        // The answer may come later or from another thread, so it travels through a promise and
        // the caller waits on the future.
        std::promise<HttpResponse> answered;
        auto future = answered.get_future();
        server_.app().router().dispatch(std::move(request),
                                        [&answered](HttpResponse response) { answered.set_value(std::move(response)); });
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "no answer to " << target;
            return {};
        }
        auto response = future.get();
        for (const auto& [name, value] : response.headers) {
            if (name != "Set-Cookie")
                continue;
            // Only name and value are kept. Path, Max-Age and Secure are ignored, so this browser
            // never drops a cookie by age: when a session ends in a test, it was the server that
            // ended it.
            const auto equals = value.find('=');
            const auto end = value.find(';');
            const auto cookie = value.substr(0, equals);
            const auto content = value.substr(equals + 1, end - equals - 1);
            // An empty value is taken as the server deleting the cookie.
            if (content.empty())
                cookies_.erase(cookie);
            else
                cookies_[cookie] = content;
        }
        return response;
    }

    // The value of the first hidden "csrf" field on the page.
    static std::string csrfOf(const std::string& page)
    {
        // Compiled once for all calls. It expects name directly before value and a lower-case hex
        // token.
        static const std::regex field(R"re(name="csrf" value="([0-9a-f]+)")re");
        std::smatch match;
        return std::regex_search(page, match, field) ? match[1].str() : std::string();
    }

    // Fetches the form before posting, because the POST needs both the cookie set with the page
    // and the token inside it. The protocol header goes with both requests, so they look alike to
    // the server. After a success the session cookie stays in cookies_, and later sends are logged
    // in.
    HttpResponse logIn(const std::string& name = "alice", const std::string& password = kPassword,
                       const std::string& forwardedProto = {})
    {
        const auto page = send("GET", "/admin/login", {}, forwardedProto);
        return send("POST", "/admin/login",
                    form({{"name", name}, {"password", password}, {"csrf", csrfOf(page.body)}}), forwardedProto);
    }

    // The token of the logged-in session, read from the JSON endpoint. A login form's token has to
    // come from csrfOf instead, since there is no session yet at that point.
    std::string csrf()
    {
        const auto session = nlohmann::json::parse(send("GET", "/admin/api/session").body);
        return session.value("csrf", "");
    }

    // A status other than 200 is recorded and the body is parsed all the same; a body that is not
    // JSON throws and ends the test.
    nlohmann::json api(const std::string& target)
    {
        const auto answer = send("GET", target);
        EXPECT_EQ(answer.status, 200) << target << ": " << answer.body;
        return nlohmann::json::parse(answer.body);
    }

    bool hasCookie(const std::string& name) const { return cookies_.contains(name); }
    // Drops the cookies without telling the server, which still has the session. The next request
    // looks like one from a fresh browser.
    void forget() { cookies_.clear(); }

private:
    InProcessServer& server_;
    std::string peer_;
    std::map<std::string, std::string> cookies_;
};

// Joins the values of a repeated header with newlines and gives an empty text for an absent one.
// The comparison is case-sensitive, so use the spelling the server sends.
std::string header(const HttpResponse& response, const std::string& name)
{
    std::string all;
    for (const auto& [key, value] : response.headers)
        if (key == name)
            all += (all.empty() ? "" : "\n") + value;
    return all;
}

class ConsoleOnStores : public ::testing::TestWithParam<StoreKind> {
protected:
    // Static because the initialiser of the server member calls it while the fixture is still
    // being constructed. The 60 minutes reappear as Max-Age=3600 in the login test, and the sums
    // in the tests start from 60000 coins.
    static Settings settings()
    {
        auto s = InProcessServer::testSettings();
        s.startingBalance = 60000;
        s.trustedProxies = {"10.0.0.1"};
        s.adminSessionMinutes = 60;
        return s;
    }

    // Writes the accounts straight into the server's database. One hash serves all four, as they
    // share the password and Argon2id is slow by design. Alice and Bob are admins, Vera may only
    // read, Paul may decide on payments.
    void SetUp() override
    {
        auto store = openOperatorStore(server.databaseUrl()).value();
        auto hashed = hashPassword(kPassword);
        ASSERT_TRUE(hashed);
        ASSERT_TRUE(store->addOperator("alice", hashed.value(), OperatorRole::admin, 0));
        ASSERT_TRUE(store->addOperator("bob", hashed.value(), OperatorRole::admin, 0));
        ASSERT_TRUE(store->addOperator("vera", hashed.value(), OperatorRole::viewer, 0));
        ASSERT_TRUE(store->addOperator("paul", hashed.value(), OperatorRole::payer, 0));
    }

    // Registers a player and requests 20000 of its 60000 coins, which leaves 40000 and one pending
    // withdrawal. Withdrawals are numbered from 1 in the order of the requests, and tests rely on
    // that when they send w1 or id 1. Returns the referral code, by which the console finds a
    // player.
    std::string newPayer(const std::string& identifier, const std::string& method = "Paytm")
    {
        server.newPlayer(identifier);
        EXPECT_EQ(server.post("Withdraw.php", form({{"Email", identifier}, {"Phone", "9876543210"}, {"Point", "20000"},
                                                    {"Method", method}}))
                      .body,
                  "40000");
        return referralCodeFor(identifier);
    }

    // A sync of 0 coins answers with the current balance and adds no ledger row, so it can be
    // called between other checks. A body that does not start with a number makes stoll throw.
    std::int64_t balanceOf(const std::string& identifier)
    {
        return std::stoll(server.post("SyncCoin.php", form({{"Email", identifier}, {"CoinA", "0"}})).body);
    }

    // Runs the store's own ledger check on the server's database. The assertion leaves only this
    // helper, so the calling test carries on after a failed open.
    void expectLedgerConsistent()
    {
        auto opened = openOperatorStore(server.databaseUrl(), false);
        ASSERT_TRUE(opened) << opened.message();
        EXPECT_TRUE(opened.value()->checkLedger().mismatches.empty());
    }

    // The order matters: alice keeps a reference to the server, so it has to be built before her
    // and destroyed after her.
    InProcessServer server{settings(), GetParam()};
    Operator alice{server};
};

TEST_P(ConsoleOnStores, ALoginGivesAStrictHttpOnlyCookieThatExpires)
{
    EXPECT_EQ(alice.send("GET", "/admin/").status, 303);  // to the login form
    auto wrong = alice.logIn("alice", "not the password");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_NE(wrong.body.find("Wrong name or password."), std::string::npos);
    // An unknown name gets the same status as a wrong password, although the password is a valid
    // one for other accounts.
    EXPECT_EQ(alice.logIn("nobody", kPassword).status, 401);

    const auto good = alice.logIn();
    ASSERT_EQ(good.status, 303);
    const auto cookie = header(good, "Set-Cookie");
    // The token is 64 hex digits, and 3600 seconds are the 60 minutes from the settings. The
    // pattern runs to the end of the text, so it also requires that Secure is absent on this plain
    // connection.
    EXPECT_TRUE(std::regex_search(cookie, std::regex("^zorvane_console=[0-9a-f]{64}; Path=/admin; Max-Age=3600; "
                                                     "HttpOnly; SameSite=Strict$")))
        << cookie;
    EXPECT_EQ(alice.send("GET", "/admin/").status, 200);
    EXPECT_EQ(alice.api("/admin/api/session")["operator"], "alice");

    // The server, not the cookie's age, ends the session.
    server.clock().advance(std::chrono::minutes(61));
    // Operator still sends its cookie, so both refusals come from the server: 61 minutes exceed
    // the 60 allowed. A page redirects to the login form, an API call answers 401.
    EXPECT_EQ(alice.send("GET", "/admin/").status, 303);
    EXPECT_EQ(alice.send("GET", "/admin/api/dashboard").status, 401);
}

TEST_P(ConsoleOnStores, TheCookieIsSecureOnlyBehindATrustedTlsProxy)
{
    // This peer is the proxy named in the settings, so its https header is believed and the cookie
    // is marked Secure.
    Operator viaProxy(server, "10.0.0.1");
    const auto secure = viaProxy.logIn("alice", kPassword, "https");
    ASSERT_EQ(secure.status, 303);
    EXPECT_NE(header(secure, "Set-Cookie").find("; Secure"), std::string::npos);

    // Anyone can send the header; from an untrusted peer it counts for nothing.
    Operator direct(server, "192.0.2.7");
    const auto plain = direct.logIn("alice", kPassword, "https");
    ASSERT_EQ(plain.status, 303);
    EXPECT_EQ(header(plain, "Set-Cookie").find("Secure"), std::string::npos);
}

TEST_P(ConsoleOnStores, EveryWriteNeedsTheTokenOfItsOwnSession)
{
    // A token must fit the session that sends it. Alice first sends none, then one that is valid
    // but belongs to Bob's session, and gets 403 both times.
    const std::string payer = "console-csrf-0001";
    const auto code = newPayer(payer);
    ASSERT_EQ(alice.logIn().status, 303);
    Operator bob(server);
    ASSERT_EQ(bob.logIn("bob").status, 303);
    const std::string bobsToken = bob.csrf();
    ASSERT_FALSE(bobsToken.empty());
    ASSERT_NE(bobsToken, alice.csrf());

    // The bodies carry the fields their actions need, so that the 403 can be put down to the
    // token. The go field gives the logout a first field, since the loop appends "&csrf=" to the
    // body.
    const std::vector<std::pair<std::string, std::string>> writes = {
        {"/admin/withdrawals/decide", form({{"w1", "1"}, {"decision", "reject"}, {"reason", "forged"}})},
        {"/admin/content", form({{"key", "top_text"}, {"value", "forged"}})},
        {"/admin/players/adjust", form({{"code", code}, {"delta", "1000"}, {"reason", "forged"}})},
        {"/admin/players/hold", form({{"code", code}, {"reason", "forged"}})},
        {"/admin/api/withdrawals/reject", form({{"id", "1"}, {"reason", "forged"}})},
        {"/admin/api/content", form({{"key", "top_text"}, {"value", "forged"}})},
        {"/admin/api/players/adjust", form({{"code", code}, {"delta", "1000"}, {"reason", "forged"}})},
        {"/admin/logout", form({{"go", "1"}})},
    };
    for (const auto& [path, body] : writes) {
        EXPECT_EQ(alice.send("POST", path, body).status, 403) << path << " without a token";
        EXPECT_EQ(alice.send("POST", path, body + "&csrf=" + bobsToken).status, 403) << path << " with another's token";
    }
    // The expected 40000 is the balance right after the request: a forged rejection would have
    // refunded it to 60000, a forged adjustment made it 41000.
    EXPECT_EQ(balanceOf(payer), 40000);
    EXPECT_EQ(server.get("TopText.php").body, "Earn coins every day with Zorvane");
    EXPECT_EQ(alice.api("/admin/api/withdrawals?status=pending")["withdrawals"].size(), 1u);
    EXPECT_EQ(alice.send("GET", "/admin/").status, 200);  // still logged in

    // A login form needs the cookie it was served with.
    Operator stranger(server);
    // The stranger never fetched the form and has neither cookie nor token, so even the correct
    // password is turned away with 403 and no session starts.
    EXPECT_EQ(stranger.send("POST", "/admin/login", form({{"name", "alice"}, {"password", kPassword}})).status, 403);
    EXPECT_FALSE(stranger.hasCookie("zorvane_console"));
}

TEST_P(ConsoleOnStores, FailedLoginsCountAgainstTheRealPeerAndSpareAnOperatorsOwnAddress)
{
    // A successful login makes this address known for alice. The cookies are then dropped, so the
    // login at the end is a new one that has to pass the throttle.
    Operator atHome(server, "192.0.2.10");
    ASSERT_EQ(atHome.logIn().status, 303);
    atHome.forget();

    // A forged X-Forwarded-For from an untrusted peer does not spread the failures.
    Operator guesser(server, "203.0.113.5");
    std::vector<int> statuses;
    // Three failures are free. The fourth is still checked but starts a wait of one second, which
    // the fifth attempt runs into, hence four times 401 and then 429. The changing X-Forwarded-For
    // would give five separate addresses if it were believed.
    for (int i = 0; i < 5; ++i) {
        const auto page = guesser.send("GET", "/admin/login");
        const auto answer = guesser.send(
            "POST", "/admin/login", form({{"name", "alice"}, {"password", "guess"}, {"csrf", Operator::csrfOf(page.body)}}),
            {}, fmt::format("10.{}.0.1", i));
        statuses.push_back(answer.status);
        if (i == 4) {
            EXPECT_NE(answer.body.find("Try again in 1 second."), std::string::npos) << answer.body;
        }
    }
    EXPECT_EQ(statuses, (std::vector<int>{401, 401, 401, 401, 429}));
    // The same name from the earlier address still gets in, although the guesser is being told to
    // wait.
    EXPECT_EQ(atHome.logIn().status, 303);
}

// Behind the trusted proxy, the address is the right-most one it did not add
// itself: entries a client writes in front do not spread its failures, and the
// proxy's own address is never what everyone behind it is throttled by.
TEST_P(ConsoleOnStores, BehindTheProxyFailedLoginsCountAgainstTheAddressItSawTheClientAt)
{
    Operator guesser(server, "10.0.0.1");
    std::vector<int> statuses;
    for (int i = 0; i < 5; ++i) {
        const auto page = guesser.send("GET", "/admin/login");
        const auto forwarded = fmt::format("198.18.{}.1, 198.51.100.9, 10.0.0.1", i);
        statuses.push_back(guesser
                               .send("POST", "/admin/login",
                                     form({{"name", "alice"}, {"password", "guess"}, {"csrf", Operator::csrfOf(page.body)}}),
                                     {}, forwarded)
                               .status);
    }
    EXPECT_EQ(statuses, (std::vector<int>{401, 401, 401, 401, 429}));

    Operator colleague(server, "10.0.0.1");
    const auto page = colleague.send("GET", "/admin/login");
    EXPECT_EQ(colleague
                  .send("POST", "/admin/login",
                        form({{"name", "alice"}, {"password", kPassword}, {"csrf", Operator::csrfOf(page.body)}}), {},
                        "198.51.100.77, 10.0.0.1")
                  .status,
              303);
}

// Every reason the ledger gives lands in its own line of where a payer's coins came from.
TEST_P(ConsoleOnStores, TheDeskSplitsAPayersCoinsByTheLedgersReasons)
{
    // The payer's coins move as follows: 60000 at the start, 20000 withdrawn, a referral reward,
    // 500 synced, another 20000 withdrawn, the first 20000 refunded and 100 taken off by an
    // adjustment.
    const std::string payer = "console-sources-0001";
    const auto code = newPayer(payer);  // withdrawal 1
    server.newPlayer("console-sources-0002");
    ASSERT_EQ(server.post("ShareandWin.php", form({{"Email", payer}, {"Code", referralCodeFor("console-sources-0002")}}))
                  .status,
              200);
    ASSERT_EQ(server.post("SyncCoin.php", form({{"Email", payer}, {"CoinA", "500"}})).status, 200);
    ASSERT_EQ(server.post("Withdraw.php", form({{"Email", payer}, {"Phone", "9876543210"}, {"Point", "20000"},
                                                {"Method", "Paytm"}}))
                  .status,
              200);  // withdrawal 2
    ASSERT_EQ(alice.logIn().status, 303);
    const auto token = alice.csrf();
    ASSERT_EQ(alice.send("POST", "/admin/api/withdrawals/reject", form({{"id", "1"}, {"reason", "r"}, {"csrf", token}}))
                  .status,
              200);
    ASSERT_EQ(alice.send("POST", "/admin/api/players/adjust",
                         form({{"code", code}, {"delta", "-100"}, {"reason", "r"}, {"csrf", token}}))
                  .status,
              200);

    const auto desk = alice.send("GET", "/admin/withdrawals");
    ASSERT_EQ(desk.status, 200);
    // Looks only at the row of withdrawal 2, which is still pending. The 4000 characters have to
    // reach past the whole breakdown, so they may need to grow if the row's markup does.
    const auto at = desk.body.find("<tr id=\"w2\"");
    ASSERT_NE(at, std::string::npos);
    const auto row = desk.body.substr(at, 4000);
    // Withdrawn is 2 x 20,000 and stays at that total although one request was refunded; the
    // refund has its own line. That figure uses the typographic minus U+2212, the adjustment an
    // ASCII hyphen. The referral line is matched by its label only.
    for (const char* line : {"<dt>Coin syncs</dt><dd>500</dd>", "<dt>Starting balance</dt><dd>60,000</dd>",
                             "<dt>Adjustments</dt><dd>-100</dd>", "<dt>Refunds</dt><dd>20,000</dd>",
                             "<dt>Withdrawn</dt><dd>\u221240,000</dd>", "<dt>Referral rewards</dt>"})
        EXPECT_NE(row.find(line), std::string::npos) << line << "\n" << row;
}

TEST_P(ConsoleOnStores, EveryWriteIsRefusedToARoleBelowTheOneItNeeds)
{
    const std::string payer = "console-roles-0001";
    const auto code = newPayer(payer);
    // One write and the lowest role that may perform it.
    struct Write {
        std::string path;
        std::string body;
        OperatorRole needs;
    };
    // Four of the twelve writes need an admin, the other eight a payer. The forms and their API
    // counterparts are both listed, since either could miss the role check on its own.
    const std::vector<Write> writes = {
        {"/admin/withdrawals/review", form({{"w1", "1"}, {"decision", "reject"}}), OperatorRole::payer},
        {"/admin/withdrawals/decide", form({{"w1", "1"}, {"decision", "reject"}, {"reason", "r"}}), OperatorRole::payer},
        {"/admin/api/withdrawals/reject", form({{"id", "1"}, {"reason", "r"}}), OperatorRole::payer},
        {"/admin/api/withdrawals/pay", form({{"id", "1"}, {"reference", "R-1"}}), OperatorRole::payer},
        {"/admin/players/hold", form({{"code", code}, {"reason", "r"}}), OperatorRole::payer},
        {"/admin/players/release", form({{"code", code}}), OperatorRole::payer},
        {"/admin/api/players/hold", form({{"code", code}, {"reason", "r"}}), OperatorRole::payer},
        {"/admin/api/players/release", form({{"code", code}}), OperatorRole::payer},
        {"/admin/content", form({{"key", "top_text"}, {"value", "changed"}}), OperatorRole::admin},
        {"/admin/api/content", form({{"key", "top_text"}, {"value", "changed"}}), OperatorRole::admin},
        {"/admin/players/adjust", form({{"code", code}, {"delta", "1000"}, {"reason", "r"}}), OperatorRole::admin},
        {"/admin/api/players/adjust", form({{"code", code}, {"delta", "1000"}, {"reason", "r"}}), OperatorRole::admin},
    };
    Operator vera(server), paul(server);
    ASSERT_EQ(vera.logIn("vera").status, 303);
    ASSERT_EQ(paul.logIn("paul").status, 303);
    EXPECT_EQ(vera.api("/admin/api/session")["role"], "viewer");
    // The refusals first, so that what they would have changed can be checked.
    for (auto* who : {&vera, &paul}) {
        const auto role = who == &vera ? OperatorRole::viewer : OperatorRole::payer;
        const std::string token = who->csrf();
        for (const auto& w : writes) {
            // Writes the role may perform are left out here, because they would change the data
            // the checks below compare. Vera is thus sent all twelve, Paul the four admin ones.
            if (roleAllows(role, w.needs))
                continue;
            EXPECT_EQ(who->send("POST", w.path, w.body + "&csrf=" + token).status, 403)
                << roleName(role) << " " << w.path;
        }
    }
    EXPECT_EQ(balanceOf(payer), 40000);
    EXPECT_EQ(server.get("TopText.php").body, "Earn coins every day with Zorvane");
    EXPECT_EQ(vera.api("/admin/api/withdrawals?status=pending")["withdrawals"].size(), 1u);
    EXPECT_EQ(vera.send("GET", "/admin/players?code=" + code).status, 200);  // a viewer reads

    EXPECT_NE(paul.send("POST", "/admin/api/withdrawals/reject", form({{"id", "1"}, {"reason", "r"}, {"csrf", paul.csrf()}})).status,
              403);
    // The refund shows that the payer's rejection really took effect: 40000 + 20000 = 60000.
    EXPECT_EQ(balanceOf(payer), 60000);
    ASSERT_EQ(alice.logIn().status, 303);
    const std::string token = alice.csrf();
    // Only 403 is ruled out. Some of these writes fail for other reasons by now, for instance
    // withdrawal 1 has already been rejected by Paul.
    for (const auto& w : writes)
        EXPECT_NE(alice.send("POST", w.path, w.body + "&csrf=" + token).status, 403) << "admin " << w.path;
    EXPECT_EQ(server.get("TopText.php").body, "changed");
    EXPECT_EQ(vera.send("POST", "/admin/logout", form({{"csrf", vera.csrf()}})).status, 303);  // anyone logs out
}

TEST_P(ConsoleOnStores, ValuesWithBlanksQuotesOrControlCharactersAreRefusedAndChangeNothing)
{
    const std::string payer = "console-strict-0001";
    const auto code = newPayer(payer);
    ASSERT_EQ(alice.logIn().status, 303);
    // Holds the separator as well, so it can be appended to a body as it stands.
    const std::string token = "&csrf=" + alice.csrf();
    // The bodies with %00, %1B and %07 are written by hand so that exactly those control
    // characters arrive. The remaining rows go through form, which turns the blanks, quotes and
    // line breaks into valid encoding; the refusal then concerns the value and not the body's
    // syntax.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"/admin/api/players/adjust", form({{"code", code}, {"delta", " 5"}, {"reason", "r"}})},
        {"/admin/api/players/adjust", form({{"code", code}, {"delta", "5 "}, {"reason", "r"}})},
        {"/admin/api/players/adjust", form({{"code", code}, {"delta", "+ 5"}, {"reason", "r"}})},
        {"/admin/api/players/adjust", "code=" + code + "&delta=5%00&reason=r"},
        {"/admin/api/players/adjust", form({{"code", code}, {"delta", "5"}, {"reason", "two\nlines"}})},
        {"/admin/players/adjust", form({{"code", code}, {"delta", " 5"}, {"reason", "r"}})},
        {"/admin/api/content", form({{"key", "privacy_link"}, {"value", "https://example.com/\"x"}})},
        {"/admin/api/content", form({{"key", "privacy_link"}, {"value", "https://example.com/a\\b"}})},
        {"/admin/api/content", form({{"key", "home_links"}, {"value", "https://example.com/'x"}})},
        {"/admin/api/content", "key=top_text&value=a%00b"},
        {"/admin/api/content", "key=top_text&value=a%1Bb"},
        {"/admin/content", "key=share_text&value=a%07b"},
    };
    for (const auto& [path, body] : refused)
        EXPECT_EQ(alice.send("POST", path, body + token).status, 400) << path << " " << body;
    EXPECT_EQ(balanceOf(payer), 40000);
    EXPECT_EQ(server.get("TopText.php").body, "Earn coins every day with Zorvane");
    // Searches the whole content as text, so a link stored under the wrong key would be found too.
    const auto content = alice.api("/admin/api/content");
    EXPECT_EQ(content.dump().find("example.com"), std::string::npos) << content.dump();
}

// Returns the value of the first field with this name, or an empty string if the field or its
// closing quote is missing. The entities are decoded so that the result can be posted back as a
// browser would.
std::string hiddenField(const std::string& page, const std::string& name)
{
    const std::string marker = "name=\"" + name + "\" value=\"";
    const auto at = page.find(marker);
    if (at == std::string::npos)
        return {};
    const auto from = at + marker.size();
    const auto to = page.find('"', from);
    if (to == std::string::npos)
        return {};
    // As a browser reads the attribute.
    std::string value = page.substr(from, to - from);
    // The ampersand entity has to come last. Decoded first, "&amp;lt;" would become "&lt;" and
    // then "<", although the page meant the literal text "&lt;".
    for (const auto& [entity, text] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}})
        for (std::size_t where; (where = value.find(entity)) != std::string::npos;)
            value.replace(where, entity.size(), text);
    return value;
}

TEST_P(ConsoleOnStores, ASecondFactorIsEnrolledWithACodeAndThenNeededForEveryLogin)
{
    ASSERT_EQ(alice.logIn().status, 303);
    const auto account = alice.send("GET", "/admin/account");
    ASSERT_EQ(account.status, 200);
    EXPECT_NE(account.body.find("otpauth://totp/Zorvane%20console:alice?secret="), std::string::npos);
    EXPECT_NE(account.body.find("<svg class=\"qr\""), std::string::npos);
    const std::string secret = hiddenField(account.body, "secret");
    const auto key = fromBase32(secret);
    // The secret on the page is base32; decoded it must have 20 bytes. Asserted because the lambda
    // below dereferences the key.
    ASSERT_TRUE(key && key->size() == 20) << secret;
    // Computes what an authenticator app would show at the server's time. The code changes only
    // when the test advances that clock.
    auto codeNow = [&] { return Totp::codeAt(*key, Totp::stepOf(server.clock().now().time_since_epoch() / std::chrono::seconds(1))); };
    const std::string csrf = alice.csrf();
    // The real code could happen to be 000000, so the wrong one is chosen to differ from it.
    const std::string wrongCode = codeNow() == "000000" ? "111111" : "000000";

    // Enrolment needs proof that the app holds the key. After a wrong code the form must offer the
    // same secret again, or the operator would have to scan a new one.
    const auto refused = alice.send("POST", "/admin/account/second-factor",
                                    form({{"secret", secret}, {"code", wrongCode}, {"csrf", csrf}}));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(hiddenField(refused.body, "secret"), secret) << "the same key is offered again";
    ASSERT_EQ(alice.send("POST", "/admin/account/second-factor",
                         form({{"secret", secret}, {"code", codeNow()}, {"csrf", csrf}}))
                  .status,
              303);
    EXPECT_EQ(alice.send("GET", "/admin/").status, 303) << "enrolling ends the sessions";

    // Like Operator::logIn, but with the field for the second factor; returns only the status.
    auto logInWith = [&](const std::string& code) {
        const auto page = alice.send("GET", "/admin/login");
        return alice.send("POST", "/admin/login",
                          form({{"name", "alice"}, {"password", kPassword}, {"code", code}, {"csrf", Operator::csrfOf(page.body)}}))
            .status;
    };
    EXPECT_EQ(alice.logIn().status, 401) << "the password alone";
    EXPECT_EQ(logInWith(wrongCode), 401);
    // The clock has not moved since enrolment, so codeNow still yields the code used there. It is
    // correct for this moment and refused because its time step was already used.
    EXPECT_EQ(logInWith(codeNow()), 401) << "the enrolment's code cannot be used again";
    // One step lasts 30 seconds, so this brings a new code.
    server.clock().advance(std::chrono::seconds(30));
    const std::string fresh = codeNow();
    EXPECT_EQ(logInWith(fresh), 303);
    // Drops the session, so that the next attempt is a login of its own with the code just used.
    alice.forget();
    EXPECT_EQ(logInWith(fresh), 401) << "nor a login's";

    // A lost phone: the command line takes the factor off.
    auto store = openOperatorStore(server.databaseUrl()).value();
    // First shows that the factor is stored, then clears it through the store. After that the
    // password alone is enough again.
    EXPECT_TRUE(store->credential("alice")->totpSecret);
    ASSERT_TRUE(store->setSecondFactor("alice", std::nullopt));
    EXPECT_EQ(alice.logIn().status, 303);
}

TEST_P(ConsoleOnStores, APasswordChangeOrLoggingOutEverywhereEndsEverySessionOfTheAccount)
{
    // A second browser for the same account, at another address.
    Operator elsewhere(server, "192.0.2.44");
    ASSERT_EQ(alice.logIn().status, 303);
    ASSERT_EQ(elsewhere.logIn().status, 303);
    ASSERT_EQ(elsewhere.send("POST", "/admin/account/logout-everywhere", form({{"csrf", elsewhere.csrf()}})).status, 303);
    // Both sessions are gone, including the one that asked for it; a redirect to the login form is
    // the sign of that.
    EXPECT_EQ(alice.send("GET", "/admin/").status, 303);
    EXPECT_EQ(elsewhere.send("GET", "/admin/").status, 303);

    ASSERT_EQ(alice.logIn().status, 303);
    ASSERT_EQ(elsewhere.logIn().status, 303);
    // One token serves all the attempts below, which works only because a refused change leaves
    // the session alone.
    const std::string csrf = alice.csrf();
    const std::string next = "a new and long passphrase";
    auto change = [&](const std::string& current, const std::string& password, const std::string& again) {
        return alice.send("POST", "/admin/account/password",
                          form({{"current", current}, {"password", password}, {"again", again}, {"csrf", csrf}}));
    };
    // The refusals come first: a wrong current password is 401, while a mistyped repetition and a
    // password that is too short are 400. Only the last call changes anything.
    const auto wrong = change("not it", next, next);
    EXPECT_EQ(wrong.status, 401);
    EXPECT_NE(wrong.body.find("The current password is wrong"), std::string::npos);
    EXPECT_EQ(change(kPassword, next, next + "!").status, 400);
    EXPECT_EQ(change(kPassword, "short", "short").status, 400);
    ASSERT_EQ(change(kPassword, next, next).status, 303);
    // The other browser did nothing itself, yet its session ended with the change. From then on
    // the old password fails and the new one works.
    EXPECT_EQ(elsewhere.send("GET", "/admin/").status, 303);
    EXPECT_EQ(alice.logIn("alice", kPassword).status, 401);
    ASSERT_EQ(alice.logIn("alice", next).status, 303);

    const auto audit = alice.send("GET", "/admin/audit");
    EXPECT_NE(audit.body.find("logged out everywhere"), std::string::npos);
    EXPECT_NE(audit.body.find("password changed in the console"), std::string::npos);
    // The audit names the change but must not contain the new password.
    EXPECT_EQ(audit.body.find(next), std::string::npos);
}

TEST_P(ConsoleOnStores, ALoginLandsOnTheConsolePageAskedForAndNowhereElse)
{
    const auto asked = alice.send("GET", "/admin/withdrawals?status=paid&method=GPay");
    ASSERT_EQ(asked.status, 303);
    // The address asked for is encoded as a whole. Without that, the & would end the next value
    // and method=GPay would become a parameter of the login page.
    EXPECT_EQ(header(asked, "Location"), "/admin/login?next=%2Fadmin%2Fwithdrawals%3Fstatus%3Dpaid%26method%3DGPay");
    // Starts logged out each time and posts back the next field found on the page, not the text
    // passed in, as a browser would. The Location therefore reflects how both the page and the
    // login treat the value.
    auto logInTo = [&](const std::string& next) {
        alice.forget();
        const auto page = alice.send("GET", "/admin/login?next=" + encode(next));
        return header(alice.send("POST", "/admin/login",
                                 form({{"name", "alice"}, {"password", kPassword}, {"next", hiddenField(page.body, "next")},
                                       {"csrf", Operator::csrfOf(page.body)}})),
                      "Location");
    };
    EXPECT_EQ(logInTo("/admin/withdrawals?status=paid&method=GPay"), "/admin/withdrawals?status=paid&method=GPay");
    EXPECT_EQ(logInTo("/admin/content"), "/admin/content");
    // None of these may be landed on: other hosts, also in the forms // and with a backslash,
    // which browsers read as a slash; a path that leaves /admin through dots; the login form
    // itself; JSON; an app endpoint; a query with markup; and a page that does not exist. The
    // fallback is the dashboard.
    for (const char* elsewhere : {"https://attacker.example/", "//attacker.example/admin/", "/admin/../healthz",
                                  "/admin/login", "/admin/api/session", "/zorvane2/NewDesign/TopText.php",
                                  "/admin/players?code=\"><script>", "/admin/\\attacker.example", "/admin/nothing"})
        EXPECT_EQ(logInTo(elsewhere), "/admin/") << elsewhere;
}

TEST_P(ConsoleOnStores, LargeAdjustmentsAndTheRewardModeSwitchAskOnceMore)
{
    const std::string payer = "console-confirm-0001";
    const auto code = newPayer(payer);
    ASSERT_EQ(alice.logIn().status, 303);
    const std::string csrf = alice.csrf();
    // Leaves the confirmed field out entirely when it is not given, as the first form would.
    auto adjust = [&](const std::string& path, const std::string& delta, bool confirmed) {
        return alice.send("POST", path,
                          form({{"code", code}, {"delta", delta}, {"reason", "support case 12"}, {"csrf", csrf}}) +
                              (confirmed ? "&confirmed=1" : ""));
    };
    // 5000 is the largest change made without asking: 40000 + 5000 = 45000.
    EXPECT_EQ(adjust("/admin/players/adjust", "5000", false).status, 303);  // at the line: no question
    EXPECT_EQ(balanceOf(payer), 45000);
    // One coin above the line. The answer is a page with status 200 that asks and carries the
    // hidden confirmed field; the balance stays at 45000 until the second send, which makes it
    // 39999.
    const auto asked = adjust("/admin/players/adjust", "-5001", false);
    EXPECT_EQ(asked.status, 200);
    EXPECT_NE(asked.body.find("Take 5,001 coins from player " + code + "?"), std::string::npos) << asked.body;
    EXPECT_NE(asked.body.find("name=\"confirmed\" value=\"1\""), std::string::npos);
    EXPECT_EQ(balanceOf(payer), 45000);
    EXPECT_EQ(adjust("/admin/players/adjust", "-5001", true).status, 303);
    EXPECT_EQ(balanceOf(payer), 39999);
    // The API has no page to ask with, so it answers 409 until confirmed is sent along. Then 39999
    // + 6000 = 45999.
    EXPECT_EQ(adjust("/admin/api/players/adjust", "6000", false).status, 409);
    EXPECT_EQ(adjust("/admin/api/players/adjust", "6000", true).status, 200);
    EXPECT_EQ(balanceOf(payer), 45999);

    // Without a value the form means an unticked box, in other words switching off.
    const auto off = alice.send("POST", "/admin/content", form({{"key", "reward_mode"}, {"csrf", csrf}}));
    EXPECT_EQ(off.status, 200);
    EXPECT_NE(off.body.find("Turn reward mode off?"), std::string::npos);
    EXPECT_EQ(alice.api("/admin/api/content")["reward_mode"], "1") << "still on";
    EXPECT_EQ(alice.send("POST", "/admin/content", form({{"key", "reward_mode"}, {"csrf", csrf}, {"confirmed", "1"}})).status,
              303);
    EXPECT_EQ(alice.api("/admin/api/content")["reward_mode"], "0");
    // Switching back on is a change as well and needs confirming; sending the value already stored
    // is not, and passes without it.
    EXPECT_EQ(alice.send("POST", "/admin/api/content", form({{"key", "reward_mode"}, {"value", "1"}, {"csrf", csrf}})).status,
              409);
    EXPECT_EQ(alice.send("POST", "/admin/api/content", form({{"key", "reward_mode"}, {"value", "0"}, {"csrf", csrf}})).status,
              200)
        << "no change, no question";
}

TEST_P(ConsoleOnStores, TheAuditPagesThroughEveryActionWithOldAndNewValues)
{
    ASSERT_EQ(alice.logIn().status, 303);
    const std::string csrf = alice.csrf();
    for (int i = 1; i <= 55; ++i)
        ASSERT_EQ(alice.send("POST", "/admin/api/content",
                             form({{"key", "share_text"}, {"value", fmt::format("<b>share {}</b>", i)}, {"csrf", csrf}}))
                      .status,
                  200);
    // Exactly 55 actions are counted, so the login is not one of them. With 50 to a page, the
    // first shows changes 55 down to 6 and the second 5 down to 1.
    const auto first = alice.send("GET", "/admin/audit");
    EXPECT_NE(first.body.find("55 actions, newest first; page 1 of 2."), std::string::npos);
    EXPECT_NE(first.body.find("<del>&lt;b&gt;share 54&lt;/b&gt;</del> → <ins>&lt;b&gt;share 55&lt;/b&gt;</ins>"),
              std::string::npos);
    EXPECT_NE(first.body.find("href=\"/admin/audit?page=2\""), std::string::npos);
    const auto second = alice.send("GET", "/admin/audit?page=2");
    // The "&lt;" after the number keeps "share 5" from also matching "share 55". "share 6" must be
    // absent, because the change that set it is the last one on page 1.
    EXPECT_NE(second.body.find("share 5&lt;"), std::string::npos);
    EXPECT_EQ(second.body.find("share 6&lt;"), std::string::npos);
    // A page number out of range gets an ordinary answer, not an error.
    EXPECT_EQ(alice.send("GET", "/admin/audit?page=-1").status, 200);
}

TEST_P(ConsoleOnStores, PayAndRejectAreRecordedWithTheirOperatorAndARejectionRefunds)
{
    const std::string paid = "console-paid-0001", refunded = "console-refunded-0002";
    newPayer(paid);
    const auto refundedCode = newPayer(refunded, "GPay");
    ASSERT_EQ(alice.logIn().status, 303);
    const auto token = alice.csrf();

    // Two pending requests: 1 by Paytm and 2 by GPay. The players part is keyed by referral code
    // and shows the balance with the request already deducted.
    auto queue = alice.api("/admin/api/withdrawals?status=pending");
    ASSERT_EQ(queue["withdrawals"].size(), 2u);
    EXPECT_EQ(queue["players"][refundedCode]["balance"], 40000);
    EXPECT_EQ(alice.api("/admin/api/withdrawals?status=pending&method=GPay")["withdrawals"].size(), 1u);
    EXPECT_EQ(alice.send("GET", "/admin/api/withdrawals?status=lost").status, 400);

    // The page's own forms, as a browser sends them.
    const auto page = alice.send("GET", "/admin/withdrawals");
    ASSERT_EQ(page.status, 200);
    const auto pay = alice.send("POST", "/admin/withdrawals/decide",
                                form({{"w1", "1"}, {"decision", "pay"}, {"reference", "UTR-1"}, {"csrf", Operator::csrfOf(page.body)}}));
    // After success the page answers with a redirect, so reloading it does not send the decision
    // again; notice and count tell the next page what to report.
    EXPECT_EQ(pay.status, 303);
    EXPECT_EQ(header(pay, "Location"), "/admin/withdrawals?notice=paid&count=1");
    Operator bob(server);
    ASSERT_EQ(bob.logIn("bob").status, 303);
    EXPECT_EQ(bob.send("POST", "/admin/api/withdrawals/reject", form({{"id", "2"}, {"reason", "farm"}, {"csrf", bob.csrf()}})).status,
              200);
    // Decided once: a second decision is refused and changes nothing.
    EXPECT_EQ(alice.send("POST", "/admin/api/withdrawals/reject", form({{"id", "1"}, {"reason", "x"}, {"csrf", token}})).status, 409);
    // No request has the number 9, which gives 404; an existing but decided one gave 409 above.
    EXPECT_EQ(alice.send("POST", "/admin/api/withdrawals/pay", form({{"id", "9"}, {"reference", "x"}, {"csrf", token}})).status, 404);

    // Paying leaves the balance at 40000, since the coins were taken when the request was made.
    // Rejecting returns them: 40000 + 20000 = 60000.
    EXPECT_EQ(balanceOf(paid), 40000);
    EXPECT_EQ(balanceOf(refunded), 60000);
    const auto all = alice.api("/admin/api/withdrawals?status=all")["withdrawals"];
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["id"], 2);  // decided ones newest first
    EXPECT_EQ(all[0]["status"], "rejected");
    EXPECT_EQ(all[0]["decision"]["operator"], "bob");
    EXPECT_EQ(all[1]["decision"]["operator"], "alice");
    EXPECT_EQ(all[1]["decision"]["action"], "pay");

    // The newest ledger row comes first. The refund is a row of its own with a positive delta, and
    // the withdrawal's row stays.
    const auto player = alice.api("/admin/api/players?code=" + refundedCode);
    EXPECT_EQ(player["ledger"][0]["reason"], "withdrawal_rejected");
    EXPECT_EQ(player["ledger"][0]["delta"], 20000);
    EXPECT_EQ(player["ledger"][0]["balance_after"], 60000);
    expectLedgerConsistent();
}

TEST_P(ConsoleOnStores, TheDeskPagesSortsByRiskAndPaysInBulkWithAReference)
{
    // 59 honest-looking requests and one from a player whose syncs no activity pays.
    for (int i = 0; i < 59; ++i) {
        // Withdrawal ids are i + 1. Every third player, starting with 0, uses GPay, which makes 20
        // of the 59. So request 1 is GPay to 9876500000 and request 2 is Paytm to 9876500001.
        const auto id = fmt::format("console-desk-{:04}", i);
        server.newPlayer(id);
        server.post("SyncCoin.php", form({{"Email", id}, {"CoinA", i % 2 ? "15" : "20"}}));
        ASSERT_EQ(server.post("Withdraw.php", form({{"Email", id}, {"Phone", fmt::format("98765{:05}", i)},
                                                    {"Point", "20000"}, {"Method", i % 3 ? "Paytm" : "GPay"}}))
                      .status,
                  200);
    }
    // Three syncs of 500, then the requests 60 and 61, both to the account of request 2. This
    // provides the risk reasons expected below: odd amounts, a shared account and two pending
    // requests.
    const std::string cheater = "console-desk-cheat";
    server.newPlayer(cheater);
    for (int i = 0; i < 3; ++i)
        server.post("SyncCoin.php", form({{"Email", cheater}, {"CoinA", "500"}}));
    for (const char* phone : {"9876500001", "9876500001"})  // two requests, to an account another player uses
        server.post("Withdraw.php", form({{"Email", cheater}, {"Phone", phone}, {"Point", "20000"}, {"Method", "Paytm"}}));
    const auto cheaterCode = referralCodeFor(cheater);

    Operator paul(server);
    ASSERT_EQ(paul.logIn("paul").status, 303);
    const auto first = paul.send("GET", "/admin/withdrawals");
    ASSERT_EQ(first.status, 200);
    // Collects the request ids in the order their rows stand on the page, by reading each row's id
    // attribute up to the closing quote.
    auto rowsOf = [](const std::string& page) {
        std::vector<std::string> ids;
        const std::string mark = "<tr id=\"w";
        for (auto at = page.find(mark); at != std::string::npos; at = page.find(mark, at + 1)) {
            const auto start = at + mark.size();
            ids.push_back(page.substr(start, page.find('"', start) - start));
        }
        return ids;
    };
    // 61 requests at 50 to a page leave 11 for the second. By default the oldest come first, so 61
    // is the very last.
    EXPECT_EQ(rowsOf(first.body).size(), 50u);
    EXPECT_NE(first.body.find("61 requests matching"), std::string::npos);
    const auto second = paul.send("GET", "/admin/withdrawals?page=2");
    ASSERT_EQ(rowsOf(second.body).size(), 11u);
    EXPECT_EQ(rowsOf(second.body).back(), "61");

    const auto byRisk = paul.send("GET", "/admin/withdrawals?sort=risk&dir=desc");
    const auto risky = rowsOf(byRisk.body);
    ASSERT_GE(risky.size(), 2u);
    // Compared as a set, because both requests belong to the same player and their order between
    // themselves is left open.
    EXPECT_EQ(std::set<std::string>(risky.begin(), risky.begin() + 2), (std::set<std::string>{"60", "61"}));
    // Takes the text from row 60 onward; the 3000 characters must be enough to reach the reasons
    // and the breakdown.
    const auto cheaterRow = byRisk.body.substr(byRisk.body.find("<tr id=\"w60\""), 3000);
    EXPECT_NE(cheaterRow.find("risk review"), std::string::npos);
    EXPECT_NE(cheaterRow.find("3 of 3 syncs carried amounts no activity pays"), std::string::npos);
    EXPECT_NE(cheaterRow.find("account shared by 2 players"), std::string::npos);
    EXPECT_NE(cheaterRow.find("2 requests pending"), std::string::npos) << cheaterRow;
    EXPECT_NE(cheaterRow.find("<dt>Coin syncs</dt><dd>1,500</dd>"), std::string::npos);
    const auto reviewOnly = rowsOf(paul.send("GET", "/admin/withdrawals?risk=review").body);
    EXPECT_EQ(reviewOnly, (std::vector<std::string>{"60", "61"}));
    // The limits are in rupees: 20000 coins are 200.00, so both bounds include the requests, and
    // only the method narrows them down to 20.
    EXPECT_EQ(rowsOf(paul.send("GET", "/admin/withdrawals?method=GPay&max=200&min=200").body).size(), 20u);

    // The confirmation names the count, the methods, every account and the rupees.
    const auto token = paul.csrf();
    // The review step only shows what would be decided. One GPay and one Paytm request of 200.00
    // each make the 400.00.
    const auto review = paul.send("POST", "/admin/withdrawals/review",
                                  form({{"w1", "1"}, {"w2", "1"}, {"decision", "pay"}, {"csrf", token}}));
    ASSERT_EQ(review.status, 200);
    EXPECT_NE(review.body.find("2 requests: 1 GPay, 1 Paytm, \u20B9400.00 in all"), std::string::npos);
    EXPECT_NE(review.body.find("9876500000"), std::string::npos);
    EXPECT_NE(review.body.find("9876500001"), std::string::npos);
    // Without a reference the same confirmation comes back, the error beside the field.
    const auto missing = paul.send("POST", "/admin/withdrawals/decide",
                                   form({{"w1", "1"}, {"w2", "1"}, {"decision", "pay"}, {"reference", " "}, {"csrf", token}}));
    // A reference of just a blank counts as missing. The page must still carry the ticked rows, or
    // the corrected form would lose the selection.
    EXPECT_EQ(missing.status, 400);
    EXPECT_NE(missing.body.find("field-error"), std::string::npos);
    EXPECT_NE(missing.body.find("name=\"w2\""), std::string::npos);
    const auto paid = paul.send("POST", "/admin/withdrawals/decide",
                                form({{"w1", "1"}, {"w2", "1"}, {"decision", "pay"}, {"reference", "BATCH-7"}, {"csrf", token}}));
    EXPECT_EQ(paid.status, 303);
    // A bulk decision is all or nothing: one decided request refuses the whole
    // batch, the pending one decided before it included.
    const auto again = paul.send("POST", "/admin/withdrawals/decide",
                                 form({{"w3", "1"}, {"w2", "1"}, {"decision", "reject"}, {"reason", "late"}, {"csrf", token}}));
    EXPECT_EQ(again.status, 409);
    EXPECT_NE(again.body.find("withdrawal 2: withdrawal is already paid"), std::string::npos);
    EXPECT_NE(again.body.find("value=\"late\""), std::string::npos) << "the reason typed is kept";
    // This goes through because the refused batch left request 3 pending.
    const auto rejected = paul.send("POST", "/admin/withdrawals/decide",
                                    form({{"w3", "1"}, {"decision", "reject"}, {"reason", "same account as #1"}, {"csrf", token}}));
    EXPECT_EQ(rejected.status, 303);

    auto store = openOperatorStore(server.databaseUrl()).value();
    // The limit is inclusive: requests of exactly 20000 coins are still returned.
    WithdrawalFilter decided;
    decided.maxPoints = 20000;
    const auto rows = store->withdrawals(decided);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].reference, "BATCH-7");
    EXPECT_EQ(rows[1].reference, "BATCH-7");
    EXPECT_EQ(rows[2].reason, "same account as #1");
    EXPECT_EQ(rows[2].status, "rejected");
    // Newest first: entry 0 is the rejection of request 3 and entry 2 the payment of request 1. A
    // bulk payment thus leaves one entry for each request, with its own account in the detail.
    const auto actions = store->recentActions(3);
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].operatorName, "paul");
    EXPECT_EQ(actions[0].detail, "20000 coins refunded (Paytm 9876500002): same account as #1");
    EXPECT_EQ(actions[2].detail, "20000 coins to GPay 9876500000, reference BATCH-7");

    const auto csv = paul.send("GET", "/admin/withdrawals/payouts.csv");
    EXPECT_EQ(csv.status, 200);
    EXPECT_EQ(csv.contentType, "text/csv; charset=utf-8");
    // Contains the two paid requests and not the rejected one. Lines end in CRLF, and the text
    // columns are quoted.
    EXPECT_EQ(csv.body, "id,method,account,rupees,reference\r\n"
                        "1,\"GPay\",\"9876500000\",200.00,\"BATCH-7\"\r\n"
                        "2,\"Paytm\",\"9876500001\",200.00,\"BATCH-7\"\r\n");
    // An account a player typed cannot become a formula in the provider's spreadsheet.
    const std::string formula = "console-desk-formula";
    server.newPlayer(formula);
    ASSERT_EQ(server.post("Withdraw.php", form({{"Email", formula}, {"Phone", "=HYPERLINK(\"x\",\"y\")"}, {"Point", "20000"},
                                                {"Method", "Paytm"}}))
                  .status,
              200);
    EXPECT_EQ(paul.send("POST", "/admin/api/withdrawals/pay", form({{"id", "62"}, {"reference", "+1-R"}, {"csrf", token}})).status,
              200);
    // An apostrophe is put in front of a value starting with = or +, so a spreadsheet reads it as
    // text, and inner quotes are doubled. The reference typed by the operator gets the same
    // treatment as the player's account.
    EXPECT_NE(paul.send("GET", "/admin/withdrawals/payouts.csv").body.find(
                  "62,\"Paytm\",\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\",200.00,\"'+1-R\"\r\n"),
              std::string::npos);

    // A held player can neither ask nor be paid until released.
    EXPECT_EQ(paul.send("POST", "/admin/players/hold", form({{"code", cheaterCode}, {"reason", ""}, {"csrf", token}})).status,
              400);
    EXPECT_EQ(paul.send("POST", "/admin/players/hold",
                        form({{"code", cheaterCode}, {"reason", "syncs no activity pays"}, {"csrf", token}}))
                  .status,
              303);
    // Being on hold answers 409 here, with a text meant for the player.
    const auto refused = server.post("Withdraw.php", form({{"Email", cheater}, {"Phone", "9876500009"}, {"Point", "20000"},
                                                           {"Method", "Paytm"}}));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.body, "Failed: withdrawals of this account are on hold, please contact support");
    // The hold also blocks request 60, which was made before it.
    EXPECT_EQ(paul.send("POST", "/admin/api/withdrawals/pay", form({{"id", "60"}, {"reference", "R"}, {"csrf", token}})).body,
              R"({"error":"withdrawal 60: its player is on hold"})");
    const auto asJson = paul.api("/admin/api/players?code=" + cheaterCode);
    EXPECT_EQ(asJson["risk"]["level"], "review");
    EXPECT_EQ(asJson["hold"]["reason"], "syncs no activity pays");
    EXPECT_EQ(paul.api("/admin/api/withdrawals?status=pending")["players"][cheaterCode]["risk"]["score"], 30.0);
    const auto playerPage = paul.send("GET", "/admin/players?code=" + cheaterCode);
    EXPECT_NE(playerPage.body.find("On hold"), std::string::npos);
    EXPECT_NE(playerPage.body.find("syncs no activity pays"), std::string::npos);
    EXPECT_EQ(paul.send("POST", "/admin/players/release", form({{"code", cheaterCode}, {"csrf", token}})).status, 303);
    EXPECT_EQ(paul.send("POST", "/admin/api/withdrawals/pay", form({{"id", "60"}, {"reference", "R"}, {"csrf", token}})).status,
              200);
    // Entry 0 is the payment just made. The hold refused for its empty reason and the payment
    // refused during the hold left no entries, otherwise release and hold would stand further
    // down.
    EXPECT_EQ(store->recentActions(3)[1].action, "release");
    EXPECT_EQ(store->recentActions(3)[2].action, "hold");
    expectLedgerConsistent();
}

TEST_P(ConsoleOnStores, ThePlayerPageListsWhoRedeemedItsCodeAndFromWhere)
{
    const std::string host = "console-host-0001";
    server.newPlayer(host);
    const auto code = referralCodeFor(host);
    for (const char* friendId : {"console-friend-01", "console-friend-02"}) {
        server.newPlayer(friendId);
        // Uses send with a peer address, so that both redemptions come from the same place; the
        // page then counts "2 from this address".
        EXPECT_EQ(server.send("POST", "/zorvane2/NewDesign/ShareandWin.php", form({{"Email", friendId}, {"Code", code}}),
                              "203.0.113.9")
                      .status,
                  200);
    }
    ASSERT_EQ(alice.logIn().status, 303);
    const auto page = alice.send("GET", "/admin/players?code=" + code);
    EXPECT_NE(page.body.find(referralCodeFor("console-friend-01")), std::string::npos);
    EXPECT_NE(page.body.find(referralCodeFor("console-friend-02")), std::string::npos);
    EXPECT_NE(page.body.find("203.0.113.9"), std::string::npos);
    EXPECT_NE(page.body.find("2 from this address"), std::string::npos);
    EXPECT_NE(page.body.find("id=\"risk\""), std::string::npos);
}

TEST_P(ConsoleOnStores, ABalanceAdjustmentIsALedgerRowNamingTheOperatorAndTheReason)
{
    const std::string identifier = "console-adjust-0001";
    server.newPlayer(identifier);
    const auto code = referralCodeFor(identifier);
    ASSERT_EQ(alice.logIn().status, 303);
    const auto token = alice.csrf();
    // Adjusts the test's own player unless another code is given. No confirmation is sent, so
    // successful calls have to stay within 5000 coins.
    auto adjust = [&](const std::string& delta, const std::string& reason, const std::string& who = {}) {
        return alice.send("POST", "/admin/api/players/adjust",
                          form({{"code", who.empty() ? code : who}, {"delta", delta}, {"reason", reason}, {"csrf", token}}));
    };
    // A leading plus sign is allowed in a delta, unlike in the amounts the app sends.
    EXPECT_EQ(adjust("+250", "lost spin").status, 200);
    EXPECT_EQ(adjust("-1000", "chargeback").status, 200);
    // Refused, nothing changed: overdraft, zero, not a number, too much, no reason, unknown player.
    EXPECT_EQ(adjust("-60000", "too much").status, 409);
    // Zero, trailing letters, an empty text, an amount above 100,000,000 and a double sign: all
    // are bad input with 400.
    for (const auto& delta : {"0", "12x", "", "1000000000", "--5"})
        EXPECT_EQ(adjust(delta, "odd").status, 400) << delta;
    EXPECT_EQ(adjust("10", "").status, 400);
    // The code is well formed but belongs to nobody, hence 404; a malformed one would be 400.
    EXPECT_EQ(adjust("10", "whoever", "AAAAAAAAAAAA").status, 404);
    // 60000 + 250 - 1000 = 59250, so the refused calls took nothing.
    EXPECT_EQ(balanceOf(identifier), 59250);

    // Found by its code in any case, from the page as well.
    const auto page = alice.send("GET", "/admin/players?code=" + encode(" " + code + " "));
    // The blanks put round the code are dropped before the lookup.
    EXPECT_NE(page.body.find("Player " + code), std::string::npos);
    const auto player = alice.api("/admin/api/players?code=" + code);
    // Newest first, so the chargeback stands before the earlier +250. The reason holds the
    // operator's name and the typed text.
    EXPECT_EQ(player["ledger"][0]["reason"], "adjustment by alice: chargeback");
    EXPECT_EQ(player["ledger"][0]["delta"], -1000);
    EXPECT_EQ(player["ledger"][1]["reason"], "adjustment by alice: lost spin");
    EXPECT_EQ(player["ledger_sum"], player["balance"]);
    expectLedgerConsistent();
}

TEST_P(ConsoleOnStores, ContentChangesAreAnsweredByTheAppsEndpointsAndShownAsText)
{
    ASSERT_EQ(alice.logIn().status, 303);
    const auto page = alice.send("GET", "/admin/content");
    // The token on an ordinary console page belongs to the session and serves for all the saves
    // below.
    const auto token = Operator::csrfOf(page.body);
    // Takes the fields by value, because it appends the token to its own copy.
    auto save = [&](std::vector<std::pair<std::string, std::string>> fields) {
        fields.emplace_back("csrf", token);
        return alice.send("POST", "/admin/content", form(fields));
    };
    // Browsers send line breaks in a text area as CRLF; the app's endpoint must give them as a
    // plain LF. Otherwise the text is stored as typed, and only the console's page escapes it.
    const std::string hostile = "Big <script>alert(1)</script> \"day\"\r\nsecond line";
    EXPECT_EQ(save({{"key", "top_text"}, {"value", hostile}}).status, 303);
    EXPECT_EQ(server.get("TopText.php").body, "Big <script>alert(1)</script> \"day\"\nsecond line");
    const auto shown = alice.send("GET", "/admin/content").body;
    EXPECT_EQ(shown.find("<script>alert"), std::string::npos);
    EXPECT_NE(shown.find("Big &lt;script&gt;alert(1)&lt;/script&gt; &quot;day&quot;"), std::string::npos);

    // Slot 2 is left empty and simply disappears, so two pairs are joined by bars. For the app a
    // path such as /static/b.png gets the server's address in front, while the stored value keeps
    // the short form checked at the end of the test.
    EXPECT_EQ(save({{"key", "banners"}, {"image1", "/static/b.png"}, {"link1", "https://example.org/a"},
                    {"image3", "https://cdn.example.org/c.png"}, {"link3", "/static/c.html"}})
                  .status,
              303);
    EXPECT_EQ(server.get("bannersRefer.php").body,
              "http://zorvane.test:8080/static/b.png|https://example.org/a|https://cdn.example.org/c.png|"
              "http://zorvane.test:8080/static/c.html");
    // One notice to a line: the lines are joined by commas and the empty ones dropped. That is why
    // a comma inside a notice is refused below.
    EXPECT_EQ(save({{"key", "notices"}, {"value", "First\r\nSecond\r\n\r\n"}}).status, 303);
    EXPECT_EQ(server.get("Notification.php").body, "First,Second");
    // The three fields are joined by bars, in the order of their numbers.
    EXPECT_EQ(save({{"key", "ad_units"}, {"f0", "b"}, {"f1", "i"}, {"f2", "r"}}).status, 303);
    EXPECT_EQ(server.get("FacebookAdUnits.php").body, "b|i|r");
    EXPECT_EQ(save({{"key", "quiz_banner"}, {"value", "1"}}).status, 303);
    EXPECT_EQ(server.get("Qureka.php").body, "1");
    EXPECT_EQ(save({{"key", "quiz_banner"}}).status, 303);  // an unticked box sends nothing
    EXPECT_EQ(server.get("Qureka.php").body, "0");

    // Refused, nothing changed.
    const std::vector<std::vector<std::pair<std::string, std::string>>> refused = {
        {{"key", "banners"}, {"image1", "/static/b.png"}},                           // a picture without its link
        {{"key", "banners"}, {"image1", "/static/b.png|x"}, {"link1", "/static/a"}}, // the separator inside a piece
        {{"key", "daily_links"}, {"value", "javascript:alert(1)"}},                  // not an http(s) address
        {{"key", "notices"}, {"value", "one, two"}},                                 // would split into two
        {{"key", "privacy_link"}, {"value", "//elsewhere.example/p"}},
        {{"key", "no_such_key"}, {"value", "x"}},
    };
    for (const auto& fields : refused)
        EXPECT_EQ(save(fields).status, 400) << fields.front().second;
    // Still the earlier text, so the refused "one, two" did not replace it.
    EXPECT_EQ(server.get("Notification.php").body, "First,Second");
    EXPECT_EQ(alice.api("/admin/api/content")["banners"],
              "/static/b.png|https://example.org/a|https://cdn.example.org/c.png|/static/c.html");
}

// The page and the API are two faces of one set of actions: the same bad input
// is refused by both, for the same field, with the status each face gives it,
// and changes nothing.
TEST_P(ConsoleOnStores, ThePageAndTheApiRefuseTheSameInputForTheSameField)
{
    const std::string payer = "console-same-0001";
    const auto code = newPayer(payer);  // withdrawal 1, pending
    ASSERT_EQ(alice.logIn().status, 303);
    const std::string token = alice.csrf();
    auto store = openOperatorStore(server.databaseUrl()).value();
    // The aliasing constructor with an empty owner gives a shared_ptr that refers to the server's
    // clock without ever deleting it. The clock must therefore outlive day and actions, which it
    // does as part of the fixture.
    const DayClock day(std::shared_ptr<const Clock>(std::shared_ptr<void>(), &server.clock()), *TimeZone::parse("UTC"));
    // Works on the same database as the server. Calling the actions directly yields the refusal as
    // a value, with its kind and the inputs at fault, whereas the HTTP answer shows only a status
    // and a text.
    ConsoleActions actions(*store, day, {});
    const auto by = store->credential("alice")->account;

    // Pay and reject are separate here because they have their own API paths, although the page
    // sends both to one.
    enum class Act { pay, reject, hold, release, content, adjust };
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // One refused input and what both faces should make of it. The page's text is a fragment that
    // also shows where the message stands, for example an aria-describedby that ties it to its
    // field.
    struct Case {
        Act act;
        Fields fields;
        std::optional<Input> input;  // nothing: the store refuses it
        Failure failure;
        int pageStatus, apiStatus;
        std::string pageShows;  // the reason, beside its field where the form has one
    };
    auto repeated = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    const std::string tooLong = repeated("\u00e9", 201);  // 201 characters, 402 bytes
    // Since none of these changes anything, they can all use the same player and withdrawal, in
    // any order. The large adjustments carry confirmed=1, so that the question about large amounts
    // does not answer first: 100000001 is one above the limit, and -60000 is more than the 40000
    // the player has.
    const std::vector<Case> cases = {
        {Act::pay, {{"reference", " "}}, Input::reference, Failure::invalid, 400, 400,
         "aria-describedby=\"reference-error\""},
        {Act::pay, {{"reference", repeated("R", 65)}}, Input::reference, Failure::invalid, 400, 400,
         "reference-error\" role=\"alert\">Give the payment provider&#39;s reference: 1 to 64 characters."},
        {Act::reject, {{"reason", tooLong}}, Input::reason, Failure::invalid, 400, 400,
         "aria-describedby=\"reason-error\""},
        {Act::hold, {{"code", "not a code"}, {"reason", "r"}}, Input::code, Failure::invalid, 400, 400,
         "That is not a referral code."},
        {Act::hold, {{"code", code}, {"reason", " "}}, Input::reason, Failure::invalid, 400, 400,
         "<span class=\"field-error\" role=\"alert\">Give a reason: 1 to 200 characters."},
        {Act::release, {{"code", "AAAA"}}, Input::code, Failure::invalid, 400, 400, "That is not a referral code."},
        {Act::release, {{"code", code}}, std::nullopt, Failure::notFound, 404, 404,
         "<span class=\"field-error\" role=\"alert\">the player is not on hold"},
        {Act::content, {{"key", "no_such_key"}, {"value", "x"}}, Input::key, Failure::invalid, 400, 400,
         "There is no such content key."},
        {Act::content, {{"key", "privacy_link"}, {"value", "javascript:alert(1)"}}, Input::value, Failure::invalid, 400,
         400, "aria-describedby=\"privacy_link-error\""},
        {Act::adjust, {{"code", "not a code"}, {"delta", "5"}, {"reason", "r"}}, Input::code, Failure::invalid, 400,
         400, "That is not a referral code."},
        {Act::adjust, {{"code", code}, {"delta", "0"}, {"reason", "r"}}, Input::delta, Failure::invalid, 400, 400,
         "Not adjusted: a whole number of coins, not 0, at most 100,000,000 either way."},
        {Act::adjust, {{"code", code}, {"delta", "100000001"}, {"reason", "r"}, {"confirmed", "1"}}, Input::delta,
         Failure::invalid, 400, 400, "aria-describedby=\"delta-error\""},
        {Act::adjust, {{"code", code}, {"delta", "+ 5"}, {"reason", "r"}}, Input::delta, Failure::invalid, 400, 400,
         "aria-describedby=\"delta-error\""},
        {Act::adjust, {{"code", code}, {"delta", "5"}, {"reason", "two\nlines"}}, Input::reason, Failure::invalid, 400,
         400, "Not adjusted: give a reason of one line, at most 200 characters."},
        {Act::adjust, {{"code", code}, {"delta", "5"}, {"reason", tooLong}}, Input::reason, Failure::invalid, 400, 400,
         "aria-describedby=\"reason-error\""},
        {Act::adjust, {{"code", code}, {"delta", "-60000"}, {"reason", "r"}, {"confirmed", "1"}}, std::nullopt,
         Failure::conflict, 409, 409, "aria-describedby=\"delta-error\""},
        {Act::adjust, {{"code", "AAAAAAAAAAAA"}, {"delta", "5"}, {"reason", "r"}}, std::nullopt, Failure::notFound, 404,
         404, "Not adjusted"},
    };
    // The final return is never reached for a listed action; it satisfies the return type after
    // the switch.
    auto pathOf = [](Act act, bool page) -> std::string {
        switch (act) {
        case Act::pay: return page ? "/admin/withdrawals/decide" : "/admin/api/withdrawals/pay";
        case Act::reject: return page ? "/admin/withdrawals/decide" : "/admin/api/withdrawals/reject";
        case Act::hold: return page ? "/admin/players/hold" : "/admin/api/players/hold";
        case Act::release: return page ? "/admin/players/release" : "/admin/api/players/release";
        case Act::content: return page ? "/admin/content" : "/admin/api/content";
        case Act::adjust: return page ? "/admin/players/adjust" : "/admin/api/players/adjust";
        }
        return {};
    };
    // The page names the requests by their ticked rows, the API by one id.
    auto fieldsOf = [](const Case& c, bool page) {
        Fields fields = c.fields;
        if (c.act == Act::pay || c.act == Act::reject) {
            if (page) {
                fields.emplace_back("w1", "1");
                fields.emplace_back("decision", c.act == Act::pay ? "pay" : "reject");
            } else {
                fields.emplace_back("id", "1");
            }
        }
        return fields;
    };
    // Runs the action behind the given face and returns its refusal, or nothing if it was
    // accepted. Pay and reject differ most: the page decides a selection, the API a single id.
    // Content differs in the shape of its fields; the other actions share one call.
    auto refusalOf = [&](const Case& c, bool page, const Form& sent) -> std::optional<Refusal> {
        // Generic because the actions may return different outcome types; only refused() and
        // refusal are needed.
        auto of = [](const auto& outcome) { return outcome.refused() ? std::optional(outcome.refusal) : std::nullopt; };
        switch (c.act) {
        case Act::pay:
        case Act::reject:
            return page ? of(actions.decideSelected(sent, by)) : of(actions.decideOne(sent, c.act == Act::pay, by));
        case Act::hold: return of(actions.hold(sent, by));
        case Act::release: return of(actions.release(sent, by));
        case Act::content:
            return of(actions.saveContent(sent, page ? ContentShape::editorForm : ContentShape::stored, by));
        case Act::adjust: return of(actions.adjust(sent, by));
        }
        return std::nullopt;
    };

    for (const auto& c : cases) {
        for (const bool page : {true, false}) {
            const auto fields = fieldsOf(c, page);
            const std::string where = pathOf(c.act, page) + " " + form(fields);
            // Parses the same encoded text that is posted below, so the direct call and the
            // request start from identical fields.
            const auto sent = Form::parse(form(fields));
            ASSERT_TRUE(sent) << where;
            // The direct call comes first. Should it be accepted by mistake, it would change the
            // data, and the request after it could answer differently.
            const auto refusal = refusalOf(c, page, sent.value());
            EXPECT_TRUE(refusal) << where;
            if (refusal) {
                EXPECT_EQ(refusal->failure, c.failure) << where;
                // With an input expected, the refusal must name it. Without one the store refused
                // a well-formed request, and no field may be blamed.
                if (c.input)
                    EXPECT_TRUE(refusal->names(*c.input)) << where;
                else
                    EXPECT_TRUE(refusal->inputs.empty()) << where;
            }

            // The token is added only here; the direct call above has no session to check.
            const auto answer = alice.send("POST", pathOf(c.act, page), form(fields) + "&csrf=" + token);
            EXPECT_EQ(answer.status, page ? c.pageStatus : c.apiStatus) << where;
            if (page)
                EXPECT_NE(answer.body.find(c.pageShows), std::string::npos) << where << "\n" << answer.body;
            else
                EXPECT_FALSE(nlohmann::json::parse(answer.body).value("error", "").empty()) << where;
        }
    }
    // Nothing moved in all the rounds: the balance, the pending request, the missing hold and the
    // content are as before.
    EXPECT_EQ(balanceOf(payer), 40000);
    EXPECT_EQ(alice.api("/admin/api/withdrawals?status=pending")["withdrawals"].size(), 1u);
    EXPECT_TRUE(alice.api("/admin/api/players?code=" + code)["hold"].is_null());
    EXPECT_EQ(alice.api("/admin/api/content").dump().find("javascript"), std::string::npos);

    // Which requests: the page's ticks and the API's id.
    const auto none = alice.send("POST", "/admin/withdrawals/decide",
                                 form({{"decision", "pay"}, {"reference", "R"}, {"csrf", token}}));
    // A decision without any ticked row is bad input, even though its reference is fine.
    EXPECT_EQ(none.status, 400);
    EXPECT_NE(none.body.find("Select at least one request"), std::string::npos);
    const auto unknown = alice.send("POST", "/admin/withdrawals/review",
                                    form({{"w1", "1"}, {"w9", "1"}, {"decision", "pay"}, {"csrf", token}}));
    // One unknown number refuses the whole review, although request 1 exists.
    EXPECT_EQ(unknown.status, 404);
    EXPECT_NE(unknown.body.find("A selected request does not exist."), std::string::npos);
    const auto noId = alice.send("POST", "/admin/api/withdrawals/pay",
                                 form({{"id", "first"}, {"reference", "R"}, {"csrf", token}}));
    EXPECT_EQ(noId.body, R"({"error":"id must be a withdrawal number"})");

    // At the limits, counted in characters, both faces take it.
    const std::string longest = repeated("\u00e9", 200);
    EXPECT_EQ(alice.send("POST", "/admin/players/adjust",
                         form({{"code", code}, {"delta", "1"}, {"reason", longest}, {"csrf", token}}))
                  .status,
              303);
    EXPECT_EQ(alice.send("POST", "/admin/api/players/adjust",
                         form({{"code", code}, {"delta", "1"}, {"reason", longest}, {"csrf", token}}))
                  .status,
              200);
    // Two adjustments of 1 coin, one through each face: 40000 + 2.
    EXPECT_EQ(balanceOf(payer), 40002);
    // 64 characters is the longest reference accepted; 65 were refused above.
    EXPECT_EQ(alice.send("POST", "/admin/api/withdrawals/pay",
                         form({{"id", "1"}, {"reference", repeated("R", 64)}, {"csrf", token}}))
                  .status,
              200);
    expectLedgerConsistent();
}

TEST_P(ConsoleOnStores, TheDashboardCountsEachServerDayOfTheLastThirty)
{
    const std::string a = "console-day-0001", b = "console-day-0002";
    server.newPlayer(a);
    server.newPlayer(b);
    server.post("SyncCoin.php", form({{"Email", a}, {"CoinA", "300"}}));  // day 0 (2024-03-10)
    server.post("seen.php", form({{"Email", a}}));
    // From here on it is 2024-03-11 for the server, and the earlier events belong to yesterday.
    server.clock().advance(std::chrono::hours(24));
    server.post("SyncCoin.php", form({{"Email", b}, {"CoinA", "40"}}));
    server.post("seen.php", form({{"Email", a}}));
    server.post("seen.php", form({{"Email", b}}));
    server.post("impression.php", form({{"Email", b}}));
    server.post("Withdraw.php", form({{"Email", b}, {"Phone", "9876543210"}, {"Point", "20000"}, {"Method", "Paytm"}}));
    ASSERT_EQ(alice.logIn().status, 303);

    // Only what happened after the clock moved counts as today: 40 coins synced, one impression,
    // one request. Outstanding coins are the sum of both balances, so the pending 20000 are no
    // longer part of them.
    const auto d = alice.api("/admin/api/dashboard");
    EXPECT_EQ(d["players"], 2);
    EXPECT_EQ(d["seen_today"], 2);
    EXPECT_EQ(d["seen_last_7_days"], 2);
    EXPECT_EQ(d["impressions_today"], 1);
    EXPECT_EQ(d["coins_issued_today"], 40);
    EXPECT_EQ(d["outstanding_coins"], 60000 + 300 + 60000 + 40 - 20000);
    EXPECT_EQ(d["pending_withdrawals"], 1);
    EXPECT_EQ(d["pending_coins"], 20000);
    const auto& days = d["days"];
    ASSERT_EQ(days.size(), 30u);
    // The last entry is today and the first one 29 days earlier: from 2024-03-11 back over the 29
    // days of that February to 2024-02-11.
    EXPECT_EQ(days[29]["day"], "2024-03-11");
    EXPECT_EQ(days[28]["day"], "2024-03-10");
    EXPECT_EQ(days[0]["day"], "2024-02-11");
    // Day 0 also issued both starting balances.
    EXPECT_EQ(days[28]["coins_issued"], 60000 + 300 + 60000);
    // Only player a was seen on the first day; b came on the second.
    EXPECT_EQ(days[28]["seen"], 1);
    EXPECT_EQ(days[29]["coins_withdrawn"], 20000);
    // Days without events are listed with zeros, so the list always has its thirty entries.
    EXPECT_EQ(days[27]["coins_issued"], 0);

    const auto page = alice.send("GET", "/admin/");
    // The charts use the same figures: 60000 + 60000 + 300 on the first day, and the 20,000
    // requested on the second.
    EXPECT_NE(page.body.find("<title>2024-03-10: 120,300 coins</title>"), std::string::npos);
    EXPECT_NE(page.body.find("<title>2024-03-11: 20,000 coins</title>"), std::string::npos);

    // Requested, paid and refunded are apart: each counts on the day it happened.
    server.clock().advance(std::chrono::hours(24));
    server.post("Withdraw.php", form({{"Email", a}, {"Phone", "9876543211"}, {"Point", "30000"}, {"Method", "Paytm"}}));
    ASSERT_EQ(alice.logIn().status, 303);  // a day is longer than a session
    const auto token = alice.csrf();
    EXPECT_EQ(alice.send("POST", "/admin/api/withdrawals/reject", form({{"id", "1"}, {"reason", "r"}, {"csrf", token}})).status, 200);
    EXPECT_EQ(alice.send("POST", "/admin/api/withdrawals/pay", form({{"id", "2"}, {"reference", "p"}, {"csrf", token}})).status, 200);
    // With another day gone, index 28 now means 2024-03-11. Request 1 still counts as withdrawn
    // there, but its refund falls on 2024-03-12 at index 29, together with the 30000 of request 2,
    // which were requested and paid that same day.
    const auto later = alice.api("/admin/api/dashboard")["days"];
    EXPECT_EQ(later[28]["coins_withdrawn"], 20000);
    EXPECT_EQ(later[28]["coins_refunded"], 0);
    EXPECT_EQ(later[29]["coins_withdrawn"], 30000);
    EXPECT_EQ(later[29]["coins_paid"], 30000);
    EXPECT_EQ(later[29]["coins_refunded"], 20000);
}

TEST_P(ConsoleOnStores, EveryAnswerCarriesAPolicyThatAllowsNoInlineScript)
{
    // Four kinds of answer are covered: a page, a redirect, a static file and an unknown path. An
    // absent policy is an empty text and fails the first check.
    for (const auto* path : {"/admin/login", "/admin/", "/admin/static/console.js", "/admin/nothing-here"}) {
        const auto answer = alice.send("GET", path);
        const auto policy = header(answer, "Content-Security-Policy");
        EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << path;
        EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << path;
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << path;
        EXPECT_EQ(header(answer, "X-Content-Type-Options"), "nosniff") << path;
    }
    ASSERT_EQ(alice.logIn().status, 303);
    for (const auto* path : {"/admin/", "/admin/withdrawals", "/admin/content", "/admin/players"}) {
        const auto page = alice.send("GET", path).body;
        // The only script is the served file: no inline script, no handler attributes.
        EXPECT_EQ(std::regex_search(page, std::regex("<script(?![^>]*src=\"/admin/static/console.js\")")), false) << path;
        // Looks for attributes such as onclick= anywhere in the page, so ordinary text of that
        // form would fail as well.
        EXPECT_EQ(std::regex_search(page, std::regex(" on[a-z]+=")), false) << path;
    }
}

ZORVANE_ON_BOTH_STORES(ConsoleOnStores);

TEST(ConsoleLogins, FailuresAreSlowedPerPairAndPerAddress)
{
    LoginThrottle throttle;  // 3 free failures a pair, 10 an address, 10 a name
    // The throttle takes the time in seconds as an argument, so the test steps through it without
    // waiting.
    std::int64_t now = 1000;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(throttle.wait("alice", "192.0.2.1", now));
        throttle.failed("alice", "192.0.2.1", now);
    }
    EXPECT_FALSE(throttle.wait("alice", "192.0.2.1", now));  // three free failures
    throttle.failed("alice", "192.0.2.1", now);
    // The fourth failure is the first that costs something: one second.
    EXPECT_EQ(throttle.wait("alice", "192.0.2.1", now), 1);
    EXPECT_FALSE(throttle.wait("alice", "192.0.2.9", now));  // the pair waits, not the name elsewhere
    EXPECT_FALSE(throttle.wait("bob", "192.0.2.1", now));    // nor the address, yet
    // After the second has passed another failure doubles the wait to 2.
    now += 1;
    throttle.failed("alice", "192.0.2.1", now);
    EXPECT_EQ(throttle.wait("alice", "192.0.2.1", now), 2);  // doubling
    // Thirty more failures would double far beyond any useful wait; the bound holds it at 300
    // seconds.
    for (int i = 0; i < 30; ++i)
        throttle.failed("alice", "192.0.2.1", now);
    EXPECT_EQ(throttle.wait("alice", "192.0.2.1", now), 300);  // up to the bound
    // The address has failed 35 times: other names from it wait too.
    EXPECT_TRUE(throttle.wait("carol", "192.0.2.1", now));
    EXPECT_FALSE(throttle.wait("carol", "192.0.2.2", now));
    // One second more than the longest wait, so the address is free again for other names.
    now += 301;
    EXPECT_FALSE(throttle.wait("carol", "192.0.2.1", now));
    // After a longer pause one failure by dave does not make the address wait. Added to the 35 old
    // ones it would have.
    now += 1000;
    throttle.failed("dave", "192.0.2.1", now);
    EXPECT_FALSE(throttle.wait("erin", "192.0.2.1", now));  // the address's old failures are forgotten

    // An IPv6 guesser cannot start afresh from the next address of its /64.
    for (int i = 0; i < 4; ++i)
        throttle.failed("frank", fmt::format("2001:db8:1:2::{:x}", i + 1), now);
    // The four failures came from ::1 to ::4, but all fall under the key 2001:db8:1:2::/64, so
    // they add up like four from one address. The neighbouring network 2001:db8:1:3 is untouched.
    EXPECT_TRUE(throttle.wait("frank", "2001:db8:1:2:ffff::9", now));
    EXPECT_FALSE(throttle.wait("frank", "2001:db8:1:3::1", now));
    EXPECT_EQ(LoginThrottle::addressKey("2001:db8:1:2:abcd::9"), "2001:db8:1:2::/64");
    EXPECT_EQ(LoginThrottle::addressKey("192.0.2.1"), "192.0.2.1");
}

TEST(ConsoleLogins, AGuesserNeverHoldsBackAnAddressThatLoggedInBefore)
{
    LoginThrottle throttle;
    std::int64_t now = 5000;
    const std::string home = "198.51.100.7";
    // This success is what exempts the pair of name and address from the waits the name collects
    // elsewhere.
    throttle.succeeded("ops", home, now);

    // A guesser fails as fast as it is let through, from one address and then
    // from many, for a day; the operator's own address is never told to wait.
    int checked = 0;
    // Simulates one day in steps of a second. In the first hour the guesser stays at one address;
    // afterwards 200 and 97, which have no common factor, combine to 19400 addresses before one
    // comes round again. It fails only when the throttle lets it, and checked counts those tries.
    for (int second = 0; second < 86400; ++second, ++now) {
        const std::string guesser = second < 3600 ? "203.0.113.9" : fmt::format("203.0.{}.{}", second % 200, second % 97);
        if (!throttle.wait("ops", guesser, now)) {
            throttle.failed("ops", guesser, now);
            ++checked;
        }
        // Once in each simulated minute is enough to catch a wait for the operator's address.
        if (second % 60 == 0) {
            ASSERT_FALSE(throttle.wait("ops", home, now)) << "after " << second << " s of guessing";
        }
    }
    // Fewer than 864 guesses got through in 86400 seconds, counting both the single address and
    // the many.
    EXPECT_LT(checked, 86400 / 100) << "the guesser was slowed";
    // A new address is slowed while the name is under attack...
    EXPECT_TRUE(throttle.wait("ops", "192.0.2.200", now));
    // ...and the operator's own typos count only against its own pair.
    for (int i = 0; i < 3; ++i)
        throttle.failed("ops", home, now);
    // Three failures are free for this pair too, despite all the failures under the name. The
    // success that follows keeps the address known.
    EXPECT_FALSE(throttle.wait("ops", home, now));
    throttle.succeeded("ops", home, now);
    EXPECT_FALSE(throttle.wait("ops", home, now));
}

TEST(ConsoleLogins, SecondFactorCodesMatchTheRfcVectors)
{
    const std::string key = "12345678901234567890";
    // RFC 6238, appendix B (SHA-1, 8 digits).
    const std::vector<std::pair<std::int64_t, std::string>> totp = {
        {59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
        {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000, "65353130"},
    };
    // The time is divided into steps of 30 seconds, so 59 gives step 1. Its 8 digits end in
    // 287082, which is the 6-digit code for counter 1 in the list below.
    for (const auto& [time, code] : totp)
        EXPECT_EQ(Totp::codeAt(key, Totp::stepOf(time), 8), code) << time;
    // RFC 4226, appendix D (6 digits, counters 0 to 9).
    const std::vector<std::string> hotp = {"755224", "287082", "359152", "969429", "338314",
                                           "254676", "287922", "162583", "399871", "520489"};
    for (std::size_t counter = 0; counter < hotp.size(); ++counter)
        EXPECT_EQ(Totp::codeAt(key, static_cast<std::int64_t>(counter)), hotp[counter]) << counter;

    // The same key as base32, as an authenticator app holds it.
    const std::string secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
    EXPECT_EQ(fromBase32(secret), key);
    // Lower case and blanks are accepted, as people copy the key in groups. The digit 1 does not
    // occur in the base32 alphabet, so the next key is refused.
    EXPECT_EQ(fromBase32("gezd gnbv gy3t qojq gezd gnbv gy3t qojq"), key);
    EXPECT_FALSE(fromBase32("GEZD1"));
    const std::int64_t now = 1111111111;
    // 1111111111 / 30 gives step 37037037, one second after that step began.
    const auto step = Totp::stepOf(now);
    // The result is the step that matched, not just yes or no, which lets a caller remember it and
    // refuse the same code a second time.
    EXPECT_EQ(Totp::matchingStep(secret, Totp::codeAt(key, step), now), step);
    EXPECT_EQ(Totp::matchingStep(secret, Totp::codeAt(key, step - 1), now), step - 1);  // a slow typist
    EXPECT_EQ(Totp::matchingStep(secret, Totp::codeAt(key, step + 1), now), step + 1);  // a fast clock
    // Two steps back is too old; only the neighbouring steps are tolerated.
    EXPECT_FALSE(Totp::matchingStep(secret, Totp::codeAt(key, step - 2), now));
    // Six characters long but starting with a blank, and after it a code of eight digits: both
    // must be refused, not trimmed or shortened.
    EXPECT_FALSE(Totp::matchingStep(secret, " " + Totp::codeAt(key, step).substr(1), now));
    EXPECT_FALSE(Totp::matchingStep(secret, Totp::codeAt(key, step, 8), now));
    // 20 bytes is the length of a SHA-1 result, the hash used for these codes.
    EXPECT_EQ(fromBase32(Totp::newSecret())->size(), 20u);
    EXPECT_EQ(Totp::enrolmentUri(secret, "Zorvane console", "ops"),
              "otpauth://totp/Zorvane%20console:ops?secret=" + secret +
                  "&issuer=Zorvane%20console&algorithm=SHA1&digits=6&period=30");
}

TEST(ConsoleLogins, PasswordsAreKeptAsArgon2idHashes)
{
    const auto hashed = hashPassword(kPassword);
    ASSERT_TRUE(hashed);
    // The cost settings are part of the stored text: 65536 KiB of memory, 2 passes, 1 lane.
    // Changing them in the code must change this prefix.
    EXPECT_TRUE(hashed.value().starts_with("$argon2id$v=19$m=65536,t=2,p=1$"));
    EXPECT_EQ(hashed.value().find(kPassword), std::string::npos);
    EXPECT_TRUE(verifyPassword(kPassword, hashed.value()));
    EXPECT_FALSE(verifyPassword(kPassword + " ", hashed.value()));
    // A stored text that is no hash counts as a wrong password and does not throw.
    EXPECT_FALSE(verifyPassword(kPassword, "not a hash"));
    EXPECT_NE(hashPassword(kPassword).value(), hashed.value());  // salted
    // A false result means that the password is refused.
    EXPECT_FALSE(checkNewPassword("short"));
    // Dots, underscores, digits and hyphens are allowed in a name; a blank or a length of 33
    // characters is not.
    EXPECT_TRUE(isOperatorName("ops.team_1-a"));
    EXPECT_FALSE(isOperatorName("alice smith"));
    EXPECT_FALSE(isOperatorName(std::string(33, 'a')));
}

} // namespace
} // namespace zorvane::server
