/*
 * Checks that the server's own date, not the device's, decides when a player's daily allowances
 * renew. The usual path is to start an in-process server on the given store, create a player,
 * spend allowances through the endpoints, move the server's clock and read the counts back. Where
 * renewal is tested, the spending comes first, since an untouched allowance would look the same as
 * a renewed one.
 */
#include "support/TestSupport.hpp"

#include <future>
#include <gtest/gtest.h>
#include <vector>

namespace zorvane::server {
namespace {

using testing::form;
using testing::InProcessServer;
using testing::utcNoon;

std::string who(const std::string& id) { return form({{"Email", id}}); }

class ServerDay : public ::testing::TestWithParam<testing::StoreKind> {};
ZORVANE_ON_BOTH_STORES(ServerDay);

TEST_P(ServerDay, ResetRenewsOncePerServerDay)
{
    InProcessServer server(GetParam());
    const std::string a = server.newPlayer("device-day");
    // One use of each leaves 4 spins, 2 scratches and no daily bonus in the answer below, against
    // 5, 3 and 1 after a renewal.
    for (const char* store : {"SpinStore.php", "LuckySpin.php", "ScratchStore.php", "DailyStore.php",
                              "WatchWinDecrease.php"})
        server.post(store, who(a));
    server.post("Math.php", form({{"Email", a}, {"Turn", "1"}}));
    server.post("SyncCoin.php", form({{"Email", a}, {"CoinA", "40"}}));
    EXPECT_EQ(server.post("ResetCount.php", form({{"Email", a}, {"Day", "10"}})).body, "40|4|2|0");

    server.clock().set(utcNoon(1));
    EXPECT_EQ(server.get("time.php").body, "2024-03-11");
    // Moving the clock writes nothing: the stored day stays behind time.php until the reset brings
    // it to today.
    EXPECT_EQ(server.post("FetchDay.php", who(a)).body, "2024-03-10");
    // The device's "Day" plays no part: a device clock a year off changes nothing.
    EXPECT_EQ(server.post("ResetCount.php", form({{"Email", a}, {"Day", "3"}})).body, "40|5|3|1");
    EXPECT_EQ(server.post("FetchDay.php", who(a)).body, "2024-03-11");
    // These allowances are not in the reset's answer, so each is read through its own endpoint.
    EXPECT_EQ(server.post("LuckyFetch.php", who(a)).body, "5");
    EXPECT_EQ(server.post("WatchAndWin.php", who(a)).body, "5");
    EXPECT_EQ(server.post("Math.php", form({{"Email", a}, {"Turn", "0"}})).body, "10");

    // A second reset on the same day renews nothing.
    server.post("SpinStore.php", who(a));
    // Eleven hours past noon is 23:00 on the same date, so the spin just spent stays spent: 4, not
    // 5.
    server.clock().set(utcNoon(1, 11));
    EXPECT_EQ(server.post("ResetCount.php", who(a)).body, "40|4|3|1");
}

// Many resets of one player at once, on a new day: one renews, and every
// answer carries the counts after the renewal, also those that waited for it.
TEST_P(ServerDay, ResetsAtTheSameMomentAllAnswerTheRenewedCounts)
{
    InProcessServer server(GetParam());
    const std::string a = server.newPlayer("device-reset-race");
    server.post("SyncCoin.php", form({{"Email", a}, {"CoinA", "60"}}));
    for (int day = 1; day <= 5; ++day) {
        for (const char* store : {"SpinStore.php", "ScratchStore.php", "DailyStore.php"})
            server.post(store, who(a));
        // The stored day is now behind, so the 64 resets compete to renew it. One that answered
        // too early would read 60|4|2|0.
        server.clock().set(utcNoon(day));
        std::vector<std::future<std::string>> answers;
        for (int i = 0; i < 64; ++i)
            answers.push_back(std::async(std::launch::async, [&] { return server.post("ResetCount.php", who(a)).body; }));
        int stale = 0;
        // get() also waits for each request, so none is still running when the next round spends
        // and moves the clock.
        for (auto& answer : answers)
            stale += answer.get() != "60|5|3|1";
        EXPECT_EQ(stale, 0) << "day " << day;
    }
}

// The server's date is stored, not the Day in the request. The reset then finds today already
// there, so a spin used two days earlier stays used.
TEST_P(ServerDay, SyncDayStoresTodayWithoutRenewing)
{
    InProcessServer server(GetParam());
    const std::string a = server.newPlayer("device-syncday");
    server.post("SpinStore.php", who(a));
    server.clock().set(utcNoon(2));
    EXPECT_EQ(server.post("SyncDay.php", form({{"Email", a}, {"Day", "1"}})).body, "ok");
    EXPECT_EQ(server.post("FetchDay.php", who(a)).body, server.get("time.php").body);
    EXPECT_EQ(server.post("ResetCount.php", who(a)).body, "0|4|3|1") << "today is stored, so nothing renews";
}

TEST_P(ServerDay, TheConfiguredZoneDecidesTheDay)
{
    auto settings = InProcessServer::testSettings();
    settings.timeZone = "+05:30";
    InProcessServer server(settings, GetParam());
    server.clock().set(utcNoon(0, 10));  // 22:00 UTC is 03:30 the next day there
    EXPECT_EQ(server.get("time.php").body, "2024-03-11");
    // Created after the clock is set, so the day stored with the new profile is already the
    // zone's.
    const std::string a = server.newPlayer("device-zone");
    EXPECT_EQ(server.post("FetchDay.php", who(a)).body, "2024-03-11");
}

TEST_P(ServerDay, TaskVisitsAreCountedPerTaskAndDay)
{
    auto settings = InProcessServer::testSettings();
    settings.taskVisits["t3"] = 2;
    settings.taskVisits["t4"] = 0;
    InProcessServer server(settings, GetParam());
    const std::string a = server.newPlayer("device-tasks");
    auto visit = [&](const std::string& task) {
        return server.post("fetchValues.php", form({{"Email", a}, {"ACoin", "0"}, {"TName", task}})).body;
    };
    // The answer is the number of visits left before this one: with 2 configured it goes 2, 1, 0
    // and stays at 0.
    EXPECT_EQ(visit("t3"), "2");
    EXPECT_EQ(visit("t3"), "1");
    EXPECT_EQ(visit("t3"), "0");
    EXPECT_EQ(visit("t3"), "0");
    EXPECT_EQ(visit("t4"), "0");
    // A task with no configured count gets one visit, while t4's explicit 0 gives none.
    EXPECT_EQ(visit("t9999"), "1");
    // The new date alone renews the visits; no reset is sent.
    server.clock().set(utcNoon(1));
    EXPECT_EQ(visit("t3"), "2");
    // The answer pays nothing itself: the reward comes by a coin sync.
    EXPECT_EQ(server.scalar("SELECT coins FROM players"), 0);
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM ledger"), 0);
}

} // namespace
} // namespace zorvane::server
