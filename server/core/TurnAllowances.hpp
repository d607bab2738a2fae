#pragma once

#include <cstdint>

namespace zorvane::server {

// The turns a player gets for each activity when the day renews (and at
// registration). The defaults are the settings' defaults.
struct TurnAllowances {
    std::int64_t spin = 5;
    std::int64_t luckySpin = 5;
    std::int64_t scratch = 3;
    // The app pays the daily reward only when exactly one turn is left.
    std::int64_t daily = 1;
    std::int64_t math = 10;
    std::int64_t watch = 5;
};

} // namespace zorvane::server
