#pragma once

#include "support/TestSupport.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::server::testing {

struct DayStep {
    std::string file;  // under /zorvane2/NewDesign/
    std::vector<std::pair<std::string, std::string>> fields;  // after "Email"
};

// Everything the app sends on the richest honest day the default settings
// allow, in the app's own order: the start-up reads, every turn of every
// activity at its largest prize, the daily and watch rewards, both promotion
// tasks and two snake games at the largest payout. Its syncs add up to 1655.
inline std::vector<DayStep> honestDay()
{
    std::vector<DayStep> day;
    auto sync = [&](int coins) { day.push_back({"SyncCoin.php", {{"CoinA", std::to_string(coins)}}}); };
    auto plain = [&](const char* file) { day.push_back({file, {}}); };

    plain("FetchProfile.php");
    sync(0);  // the player state's start hook
    day.push_back({"Math.php", {{"Turn", "0"}}});
    for (const char* file : {"Spin.php", "LuckyFetch.php", "Scratch.php", "Daily.php", "FetchDay.php", "seen.php"})
        plain(file);
    sync(0);  // the ad-unit answer, twice
    sync(0);
    for (int i = 0; i < 5; ++i) {
        sync(30);
        plain("SpinStore.php");
    }
    for (int i = 0; i < 5; ++i) {
        sync(50);
        plain("LuckySpin.php");
    }
    for (int i = 0; i < 3; ++i) {
        sync(15);
        plain("ScratchStore.php");
    }
    for (int i = 0; i < 10; ++i) {
        day.push_back({"Math.php", {{"Turn", "1"}}});
        sync(14);
    }
    sync(50);
    plain("DailyStore.php");
    plain("WatchAndWin.php");
    for (int i = 0; i < 5; ++i) {
        plain("WatchWinDecrease.php");
        sync(10);
    }
    for (const char* task : {"t1", "t2"}) {
        day.push_back({"fetchValues.php", {{"ACoin", "0"}, {"TName", task}}});
        sync(50);
    }
    sync(435);
    sync(435);
    sync(0);  // the withdrawal screen's start hook
    return day;
}

inline constexpr std::int64_t kHonestDayCoins = 1655;

} // namespace zorvane::server::testing
