/*
 * Checks the limits on what a player or an address can gain: a daily coin ceiling per player, a
 * bound on the balance, and rate limits on syncs, new profiles and referral redemptions. Requests
 * go through the helpers below with a chosen peer address, because plain loopback is exempt from
 * the rate limits but not from the ceiling. The usual pattern is that a request at the bound
 * passes, the next is refused, and the balances and ledger rows stay as they were. Tests move the
 * server's clock themselves to end a window or a day.
 */
#include "core/ReferralCode.hpp"
#include "store/StoreFactory.hpp"
#include "support/HonestDay.hpp"
#include "support/TestSupport.hpp"

#include <chrono>
#include <cstring>
#include <fmt/format.h>
#include <functional>
#include <limits>
#include <gtest/gtest.h>

namespace zorvane::server {
namespace {

using namespace std::chrono_literals;
using testing::form;
using testing::InProcessServer;

constexpr const char* kPeer = "203.0.113.10";  // not loopback: the rate limits apply

// Puts Email first. The fields come by value, so the insertion leaves the caller's list untouched.
std::string with(const std::string& id, std::vector<std::pair<std::string, std::string>> fields)
{
    fields.insert(fields.begin(), {"Email", id});
    return form(fields);
}

// The peer is where the connection seems to come from and forwardedFor is what a proxy would
// report; they are separate so that a test can make them disagree.
HttpResponse postFrom(InProcessServer& server, const std::string& peer, const std::string& file,
                      const std::string& body, const std::string& forwardedFor = {})
{
    return server.send("POST", "/zorvane2/NewDesign/" + file, body, peer, forwardedFor);
}

HttpResponse sync(InProcessServer& server, const std::string& id, int coins, const std::string& peer = kPeer)
{
    return postFrom(server, peer, "SyncCoin.php", with(id, {{"CoinA", std::to_string(coins)}}));
}

// Reads the balance with a sync of 0 coins, which adds nothing and passes even at the ceiling. The
// text of a refusal is not a number, so stoll throws and the test fails instead of comparing a
// wrong balance.
std::int64_t balanceOf(InProcessServer& server, const std::string& id) { return std::stoll(sync(server, id, 0).body); }

std::int64_t ledgerRows(InProcessServer& server) { return server.scalar("SELECT COUNT(*) FROM ledger"); }

// Carries only the store kind. The tests build their own servers, so no counts or players pass
// from one to another.
class ServerFraudControls : public ::testing::TestWithParam<testing::StoreKind> {};
ZORVANE_ON_BOTH_STORES(ServerFraudControls);

TEST_P(ServerFraudControls, TheDefaultCeilingIsTheRichestHonestDay)
{
    // One settings object changes step by step, so each expectation builds on the last: the
    // computed ceiling, then 2 x 30 and 2 x 50 more, then an explicit value that replaces the sum.
    Settings settings;
    EXPECT_EQ(settings.dailyCoinCeiling(), testing::kHonestDayCoins);
    settings.allowances.spin = 7;  // two more spins of 30
    settings.taskVisits["t2"] = 3;  // two more visits of 50
    EXPECT_EQ(settings.dailyCoinCeiling(), testing::kHonestDayCoins + 60 + 100);
    settings.limits.dailyCoinCeiling = 5000;
    EXPECT_EQ(settings.dailyCoinCeiling(), 5000);
    // Switching the limits off wins even over the explicit 5000; 0 stands for no ceiling.
    settings.limits.enabled = false;
    EXPECT_EQ(settings.dailyCoinCeiling(), 0);
}

// Played at the pace of the fastest honest player, from an address that is
// rate limited: nothing is refused, and the day ends exactly at the ceiling.
TEST_P(ServerFraudControls, AnHonestDayIsNeverRefused)
{
    InProcessServer server(GetParam());
    const auto id = server.newPlayer("device-honest-day");
    for (int day = 0; day < 2; ++day) {
        if (day > 0) {
            // The reset renews what the first day used up, so the same steps can be played again.
            server.clock().set(testing::utcNoon(day));
            ASSERT_EQ(postFrom(server, kPeer, "ResetCount.php", with(id, {{"Day", "11"}})).status, 200);
        }
        for (const auto& step : testing::honestDay()) {
            // Steps two seconds apart come to about 30 a minute, a pace the rate limits have to
            // let through.
            server.clock().advance(2s);
            const auto answer = postFrom(server, kPeer, step.file, with(id, step.fields));
            EXPECT_EQ(answer.status, 200) << "day " << day << ", " << step.file << ": " << answer.body;
        }
        // The balance adds up over the days but the ceiling counts one day: the second could not
        // be finished if the first day's coins still counted.
        EXPECT_EQ(balanceOf(server, id), (day + 1) * testing::kHonestDayCoins);
        // A single coin more would cross the ceiling; reads still pass.
        EXPECT_EQ(sync(server, id, 1).status, 429);
        EXPECT_EQ(balanceOf(server, id), (day + 1) * testing::kHonestDayCoins);
    }
}

// The balance bound is told before the ceiling when a sync crosses both, and
// neither refusal writes anything.
TEST_P(ServerFraudControls, ASyncIsRefusedByTheFirstBoundItCrosses)
{
    struct Case {
        const char* name;
        std::int64_t headroom;  // coins the balance may still gain before it overflows
        int earlier;            // synced before, the same day
        int amount;
        // Null where the sync must pass.
        const char* answer;
    };
    // Against the ceiling of 300, 250 earlier coins plus 100 make 350. With a headroom of 50, a
    // sync of 100 would pass the 64-bit maximum by 50.
    const Case cases[] = {
        {"within both", 1000000, 0, 100, nullptr},
        {"over the balance bound", 50, 0, 100, "Failed: balance limit reached"},
        {"over the ceiling", 1000000, 250, 100, "Failed: daily limit reached"},
        {"over both", 50, 250, 100, "Failed: balance limit reached"},
    };
    auto settings = InProcessServer::testSettings();
    settings.limits.dailyCoinCeiling = 300;
    InProcessServer server(settings, GetParam());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one server, so each takes a new player whose day starts at zero.
        const auto id = server.newPlayer(std::string("device-bound-") + c.name);
        if (c.earlier > 0) {
            ASSERT_EQ(sync(server, id, c.earlier, "127.0.0.1").status, 200);
        }
        const std::int64_t before = std::numeric_limits<std::int64_t>::max() - c.headroom;
        // Sets the balance directly on the newest row, the player just created. The earlier sync
        // ran before this, so its 250 coins still count toward the day although the balance they
        // made is overwritten.
        server.execute(fmt::format("UPDATE players SET coins = {} WHERE referral_code = (SELECT referral_code FROM "
                                   "players ORDER BY id DESC LIMIT 1)",
                                   before));
        const auto rows = ledgerRows(server);
        const auto answer = sync(server, id, c.amount, "127.0.0.1");
        if (!c.answer) {
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(answer.body, std::to_string(before + c.amount));
            EXPECT_EQ(ledgerRows(server), rows + 1);
            continue;
        }
        EXPECT_EQ(answer.body, c.answer);
        EXPECT_EQ(ledgerRows(server), rows);
        EXPECT_EQ(balanceOf(server, id), before);
    }
}

TEST_P(ServerFraudControls, ACheaterStopsGainingAtTheCeilingAndItRenewsNextDay)
{
    InProcessServer server(GetParam());
    const auto cheater = server.newPlayer("device-cheater");
    const auto bystander = server.newPlayer("device-bystander");
    std::int64_t gained = 0;
    int refused = 0;
    for (int i = 0; i < 10; ++i) {
        const auto answer = sync(server, cheater, 500, "127.0.0.1");  // exempt from rate limits, not the ceiling
        if (answer.status == 200) {
            EXPECT_EQ(refused, 0) << "once refused, every later 500 is refused";
            gained += 500;
            EXPECT_EQ(answer.body, std::to_string(gained));
        } else {
            EXPECT_EQ(answer.status, 429);
            EXPECT_EQ(answer.body, "Failed: daily limit reached");
            ++refused;
        }
    }
    const std::int64_t ceiling = testing::kHonestDayCoins;
    // The first refusal means that less than 500 was left, so the total has to lie within 500
    // below the ceiling.
    EXPECT_LE(gained, ceiling);
    EXPECT_GT(gained, ceiling - 500) << "stops within one sync";

    const auto rows = ledgerRows(server);
    EXPECT_EQ(sync(server, cheater, 500).status, 429);
    EXPECT_EQ(ledgerRows(server), rows) << "a refused sync changes nothing";
    // Refused tries use up none of the ceiling, so the exact remainder is still accepted.
    EXPECT_EQ(sync(server, cheater, static_cast<int>(ceiling - gained)).status, 200) << "what is left still fits";
    EXPECT_EQ(sync(server, cheater, 1).body, "Failed: daily limit reached");
    EXPECT_EQ(sync(server, cheater, 0).body, std::to_string(ceiling)) << "reads pass at the ceiling";
    EXPECT_EQ(sync(server, bystander, 500).status, 200) << "the ceiling is per player";

    // The next server day (UTC here) begins at midnight, not 24 hours after the first sync.
    server.clock().set(testing::utcNoon(0, 11) + 59min);
    EXPECT_EQ(sync(server, cheater, 500).status, 429);
    // Twelve hours after noon is 00:00, one minute after the refusal above. The balance carries
    // over and only the day's count starts again.
    server.clock().set(testing::utcNoon(0, 12));
    EXPECT_EQ(sync(server, cheater, 500).body, std::to_string(ceiling + 500));
    // Counts players whose balance differs from the sum of their ledger rows. Both players here
    // have rows; for one without any, SUM gives NULL and the comparison would pass over it.
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM players p WHERE coins <> "
                            "(SELECT SUM(delta) FROM ledger l WHERE l.player_id = p.id)"),
              0);
}

// Each rate limit, at its limit of 2: the tries under and at the limit pass,
// the one above is refused with nothing changed, and the next window renews it.
TEST_P(ServerFraudControls, RateLimits)
{
    struct Case {
        const char* name;
        // Lowers a single limit per case. The four refusals share one text, so this is what ties a
        // refusal to its limit.
        std::function<void(Limits&)> limit;
        // The n-th try (0-based); every try of a case comes from kPeer.
        std::function<HttpResponse(InProcessServer&, int)> attempt;
        std::chrono::seconds window;
        const char* changed;  // counts what a passed try adds
    };
    const std::vector<Case> cases = {
        {"coin syncs per player and minute", [](Limits& l) { l.playerSyncsPerMinute = 2; },
         [](InProcessServer& s, int) { return sync(s, "device-owner", 5); }, 60s, "SELECT COUNT(*) FROM ledger"},
        {"profiles per address and hour", [](Limits& l) { l.profilesPerAddressPerHour = 2; },
         [](InProcessServer& s, int n) {
             // A new identifier each time, since a profile that already exists uses no allowance.
             return postFrom(s, kPeer, "CreateProfile.php", with("device-new-" + std::to_string(n), {}));
         },
         3600s, "SELECT COUNT(*) FROM players"},
        {"redemptions per address and day", [](Limits& l) { l.redemptionsPerAddressPerDay = 2; },
         [](InProcessServer& s, int n) {
             // The friend is created inside the try, so even the refused try adds a player; that
             // is why this case counts referrals instead.
             const auto id = s.newPlayer("device-friend-" + std::to_string(n));
             return postFrom(s, kPeer, "ShareandWin.php", with(id, {{"Code", referralCodeFor("device-owner")}}));
         },
         24h, "SELECT COUNT(*) FROM referrals"},
        {"redemptions of one code per day", [](Limits& l) { l.redemptionsPerCodePerDay = 2; },
         [](InProcessServer& s, int n) {
             const auto id = s.newPlayer("device-friend-" + std::to_string(n));
             // No address redeems twice, so the refusal can come only from the count kept for the
             // code.
             const auto peer = "198.51.100." + std::to_string(n + 1);  // a new address each time
             return postFrom(s, peer, "ShareandWin.php", with(id, {{"Code", referralCodeFor("device-owner")}}));
         },
         24h, "SELECT COUNT(*) FROM referrals"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = InProcessServer::testSettings();
        c.limit(settings.limits);
        // A new server for each case, so no counts carry over.
        InProcessServer server(settings, GetParam());
        server.newPlayer("device-owner");
        int n = 0;
        for (; n < 2; ++n)
            EXPECT_EQ(c.attempt(server, n).status, 200);
        // Taken after the two passed tries, so the refused one must leave both figures exactly as
        // they are here.
        const auto before = server.scalar(c.changed);
        const auto balance = server.scalar("SELECT SUM(coins) FROM players");
        const auto above = c.attempt(server, n++);
        EXPECT_EQ(above.status, 429);
        EXPECT_EQ(above.body, "Failed: too many requests");
        EXPECT_EQ(server.scalar(c.changed), before);
        EXPECT_EQ(server.scalar("SELECT SUM(coins) FROM players"), balance);
        server.clock().advance(c.window);
        EXPECT_EQ(c.attempt(server, n++).status, 200) << "the next window renews it";
    }
}

// Made-up identifiers are refused as unknown and never counted, so they can
// neither fill the limiter's memory nor crowd a real player out of it.
TEST_P(ServerFraudControls, SyncsOfUnknownPlayersAreNotCounted)
{
    auto settings = InProcessServer::testSettings();
    settings.limits.playerSyncsPerMinute = 3;
    InProcessServer server(settings, GetParam());
    server.newPlayer("device-real");
    for (int i = 0; i < 200; ++i) {
        // Odd tries sync 5 coins and even ones 0, so gains and reads by unknown players are both
        // covered.
        const auto answer = sync(server, "device-made-up-" + std::to_string(i), i % 2 ? 5 : 0);
        ASSERT_EQ(answer.status, 404) << answer.body;
    }
    // Exactly 3 of 5 must pass: the 200 tries before took none of this player's allowance and did
    // not stop the counting either.
    int accepted = 0;
    for (int i = 0; i < 5; ++i)
        accepted += sync(server, "device-real", 5).status == 200;
    EXPECT_EQ(accepted, 3);
    const auto metrics = server.send("GET", "/metrics").body;
    // Counted in this process only where the store keeps no count itself.
    const auto counted = GetParam() == testing::StoreKind::sqlite ? "1" : "0";
    EXPECT_NE(metrics.find(std::string("zorvane_limit_counted_keys{control=\"sync_rate\"} ") + counted + "\n"),
              std::string::npos)
        << metrics;
}

TEST_P(ServerFraudControls, ProfilesThatAlreadyExistOrCodesRefusedUseNoAllowance)
{
    auto settings = InProcessServer::testSettings();
    settings.limits.profilesPerAddressPerHour = 1;
    settings.limits.redemptionsPerAddressPerDay = 1;
    InProcessServer server(settings, GetParam());
    const auto owner = server.newPlayer("device-owner");  // from loopback: exempt
    // The order matters: with an allowance of 1, the create that must cost nothing comes first,
    // the next passes only if it was free, and the third shows that the allowance is now spent.
    EXPECT_EQ(postFrom(server, kPeer, "CreateProfile.php", with(owner, {})).body, "Exists");
    EXPECT_EQ(postFrom(server, kPeer, "CreateProfile.php", with("device-second", {})).body, "Created");
    EXPECT_EQ(postFrom(server, kPeer, "CreateProfile.php", with("device-third", {})).status, 429);
    // The refused code must not use the day's single redemption, or the valid code after it would
    // get 429.
    EXPECT_EQ(postFrom(server, kPeer, "ShareandWin.php", with("device-second", {{"Code", "AAAAAAAAAAAA"}})).status, 404);
    EXPECT_EQ(postFrom(server, kPeer, "ShareandWin.php", with("device-second", {{"Code", referralCodeFor(owner)}})).status,
              200);
}

TEST_P(ServerFraudControls, TheClientAddressIsThePeerUnlessATrustedProxyForwarded)
{
    auto settings = InProcessServer::testSettings();
    settings.limits.profilesPerAddressPerHour = 1;
    settings.trustedProxies = {"10.0.0.2"};
    InProcessServer server(settings, GetParam());
    int n = 0;
    // Each call names a new device. With one profile per address, a 429 then shows that the create
    // was charged to an address already used.
    auto create = [&](const std::string& peer, const std::string& forwarded) {
        return postFrom(server, peer, "CreateProfile.php", with("device-" + std::to_string(n++), {}), forwarded).status;
    };
    // An untrusted peer cannot pose as new clients.
    EXPECT_EQ(create(kPeer, "192.0.2.1"), 200);
    // Still charged to the peer: neither another forwarded address nor none at all gives it a new
    // allowance.
    EXPECT_EQ(create(kPeer, "192.0.2.2"), 429);
    EXPECT_EQ(create(kPeer, ""), 429);
    // Behind the trusted proxy each forwarded client has its own allowance.
    EXPECT_EQ(create("10.0.0.2", "192.0.2.1"), 200);
    // The create above passed although an untrusted peer had already named this address, so that
    // claim used none of its allowance.
    EXPECT_EQ(create("10.0.0.2", "192.0.2.1"), 429);
    EXPECT_EQ(create("10.0.0.2", "192.0.2.2"), 200);
    // The peer's allowance went at the start of the test, so 429 shows that the right-most entry
    // was charged; the left one is unused and would have passed.
    EXPECT_EQ(create("10.0.0.2", "192.0.2.9, " + std::string(kPeer)), 429) << "the right-most entry is the client";
    // Loopback is exempt only without a forwarded address.
    EXPECT_EQ(create("127.0.0.1", ""), 200);
    EXPECT_EQ(create("127.0.0.1", ""), 200);
    EXPECT_EQ(create("::1", ""), 200);
    // A forwarded address ends the exemption but is not believed, so both creates count for
    // loopback itself. The exempt ones before them used none of its allowance.
    EXPECT_EQ(create("127.0.0.1", "192.0.2.5"), 200);
    EXPECT_EQ(create("127.0.0.1", "192.0.2.6"), 429) << "an untrusted loopback peer counts as itself";
}

TEST_P(ServerFraudControls, SwitchedOffNothingIsLimited)
{
    // First the limits are off although loopback is not exempt, then they are on with loopback
    // exempt. Rate limits of 1 would refuse a second request if either switch failed.
    for (const bool exemptLoopback : {false, true}) {
        auto settings = InProcessServer::testSettings();
        settings.limits.playerSyncsPerMinute = 1;
        settings.limits.profilesPerAddressPerHour = 1;
        settings.limits.exemptLoopback = exemptLoopback;
        settings.limits.enabled = exemptLoopback;  // off, then on but for loopback only
        InProcessServer server(settings, GetParam());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(postFrom(server, "127.0.0.1", "CreateProfile.php", with("device-" + std::to_string(i), {})).status,
                      200);
        // With the limits on, three syncs make 1500 and a fourth would make 2000, above the
        // ceiling. Switched off, all six pass.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(sync(server, "device-0", 500, "127.0.0.1").status,
                      exemptLoopback && i >= 3 ? 429 : 200) << "only the ceiling holds for loopback";
    }
}

TEST_P(ServerFraudControls, RefusalsAreCountedForOperators)
{
    auto settings = InProcessServer::testSettings();
    settings.limits.playerSyncsPerMinute = 5;
    settings.limits.profilesPerAddressPerHour = 1;
    settings.limits.redemptionsPerCodePerDay = 1;
    InProcessServer server(settings, GetParam());
    const auto cheater = server.newPlayer("device-cheater");
    const auto honest = server.newPlayer("device-honest");
    const auto farmer = server.newPlayer("device-farmer");
    for (int i = 0; i < 4; ++i)
        sync(server, cheater, 500);  // 3 pass, the 4th crosses the ceiling
    // The sync refused by the ceiling counts toward the minute too: four tries of 500 and the
    // first of these make 5, so the second is the sixth and meets the rate limit.
    for (int i = 0; i < 2; ++i)
        sync(server, cheater, 1);  // 1 more fits, then the per-minute limit of 5
    sync(server, honest, 30);
    EXPECT_EQ(postFrom(server, kPeer, "CreateProfile.php", with("device-fresh-1", {})).status, 200);
    EXPECT_EQ(postFrom(server, kPeer, "CreateProfile.php", with("device-fresh-2", {})).status, 429);
    // The identifiers are 14 and 13 characters long, so the two peers differ. The first redemption
    // takes the code's only place and the second is refused.
    for (const char* friendId : {"device-fresh-1", "device-honest"})
        postFrom(server, "198.51.100." + std::to_string(std::strlen(friendId)), "ShareandWin.php",
                 with(friendId, {{"Code", referralCodeFor(farmer)}}));

    const auto metrics = server.send("GET", "/metrics").body;
    EXPECT_NE(metrics.find("zorvane_limit_refusals_total{control=\"daily_ceiling\"} 1\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("zorvane_limit_refusals_total{control=\"sync_rate\"} 1\n"), std::string::npos);
    EXPECT_NE(metrics.find("zorvane_limit_refusals_total{control=\"profile_rate\"} 1\n"), std::string::npos);
    EXPECT_NE(metrics.find("zorvane_limit_refusals_total{control=\"code_redemptions\"} 1\n"), std::string::npos);
    // One refusal by the ceiling and one by the rate limit, both answered with 429.
    EXPECT_NE(metrics.find("zorvane_requests_total{endpoint=\"SyncCoin.php\",status=\"429\"} 2\n"), std::string::npos);

    // The app is closed before its database is opened again, so the figures below come from what
    // was stored and not from the running server.
    server.app().close();
    auto opened = openOperatorStore(server.databaseUrl());
    ASSERT_TRUE(opened) << opened.message();
    auto& operators = *opened.value();
    const auto flagged = operators.flagged("2024-03-10").players;
    // The honest player is not listed although its redemption was refused: that refusal is held
    // against the owner of the code.
    ASSERT_EQ(flagged.size(), 2u);
    EXPECT_EQ(flagged[0].referralCode, referralCodeFor(cheater));
    EXPECT_EQ(flagged[0].refusals[static_cast<std::size_t>(Control::dailyCeiling)], 1);
    EXPECT_EQ(flagged[0].refusals[static_cast<std::size_t>(Control::syncRate)], 1);
    // Three syncs of 500 and one of 1; the refused amounts are not in it.
    EXPECT_EQ(flagged[0].coins, 1501);
    EXPECT_EQ(flagged[1].referralCode, referralCodeFor(farmer)) << "the owner of the farmed code";
    EXPECT_EQ(flagged[1].refusals[static_cast<std::size_t>(Control::codeRedemptions)], 1);
    const auto addresses = operators.flagged("2024-03-10").addresses;
    // Only the profile refusal is held against an address; the one whose redemption the code limit
    // refused is not listed.
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0].address, kPeer);
    EXPECT_EQ(addresses[0].refusals[static_cast<std::size_t>(Control::profileRate)], 1);
    // Refusals are kept by server day, and the clock stayed on the first day throughout.
    EXPECT_TRUE(operators.flagged("2024-03-11").players.empty());
}

} // namespace
} // namespace zorvane::server
