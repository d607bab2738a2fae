#pragma once

#include <array>
#include <cstdint>

namespace zorvane::server {

// What each activity of the app can pay in one coin sync. The app decides its
// prizes itself, so the server keeps its own copy of the tables to judge the
// syncs it receives; the risk score's test checks this copy against the app's.
namespace prizes {

// One entry per wheel segment; the empty segment pays 0, which syncs nothing.
inline constexpr std::array<std::int64_t, 10> kSpin{5, 10, 15, 18, 20, 22, 25, 30, 5, 0};
// Drawn uniformly; the last entry is also the token prize near the withdrawal minimum.
inline constexpr std::array<std::int64_t, 7> kScratch{10, 11, 12, 13, 14, 15, 1};
// Paid after a right answer; a wrong one syncs 0.
inline constexpr std::array<std::int64_t, 7> kMath{9, 10, 11, 12, 13, 14, 1};
inline constexpr std::int64_t kLucky = 50;
inline constexpr std::int64_t kLuckyToken = 1;
// Lucky spins (counted from 0 on one screen) that pay; the count starts again
// whenever the screen is made anew.
inline constexpr std::array<int, 5> kLuckyPayingCounts{2, 5, 6, 17, 19};
inline constexpr std::int64_t kDaily = 50;
inline constexpr std::int64_t kWatch = 10;
inline constexpr std::int64_t kTask = 50;
// The snake game pays its score; filling the board scores this much.
inline constexpr std::int64_t kSnakeMost = 435;
// Snake games a day the daily ceiling counts.
inline constexpr std::int64_t kSnakeGamesCounted = 2;

} // namespace prizes
} // namespace zorvane::server
