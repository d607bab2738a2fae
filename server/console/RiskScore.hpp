#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::server {

struct Settings;

// What honest play allows in one server day, from the settings the daily
// ceiling is derived from.
struct HonestPlay {
    std::int64_t spinTurns = 5;
    std::int64_t luckyTurns = 5;
    std::int64_t scratchTurns = 3;
    std::int64_t mathTurns = 10;
    std::int64_t dailyTurns = 1;
    std::int64_t watchTurns = 5;
    std::int64_t taskVisits = 2;  // over every promotion card
    std::int64_t dailyCeiling = 0;  // 0: none
};
HonestPlay honestPlayOf(const Settings& settings);

// One accepted coin sync: its server day and amount (always above 0).
struct SyncEntry {
    std::string day;
    std::int64_t amount = 0;
};

struct DayRisk {
    std::string day;
    double score = 0;  // -log10 of how likely honest play gives a day as extreme
    std::int64_t syncs = 0;
    std::int64_t coins = 0;
};

struct RiskScore {
    // The largest sum of day scores over three consecutive days with syncs:
    // about the number of decimal orders of magnitude by which honest play is
    // unlikely to give that stretch.
    double score = 0;
    const char* level = "clear";  // "clear", "watch" or "review"
    std::vector<std::string> evidence;  // in words, strongest first
    std::vector<DayRisk> days;  // oldest first
    std::int64_t syncs = 0;
    std::int64_t coins = 0;
    std::int64_t daysAtCeiling = 0;
};

inline constexpr double kRiskWatchLine = 5;
inline constexpr double kRiskReviewLine = 10;
// A day with an amount no activity pays scores this (honest play cannot give it).
inline constexpr double kRiskImpossibleDay = 30;

// Syncs in the order they were accepted.
RiskScore scoreSyncs(const std::vector<SyncEntry>& syncs, const HonestPlay& play);

// The most lucky spins that can pay in one day of `turns` spins.
std::int64_t mostLuckyPaysPerDay(std::int64_t turns);

} // namespace zorvane::server
