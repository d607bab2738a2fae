#pragma once

#include "console/RiskScore.hpp"
#include "store/OperatorStore.hpp"

#include <functional>
#include <string>
#include <vector>

namespace zorvane::server {

// What the operator asked the desk to show.
struct DeskQuery {
    std::string status = "pending";  // pending, paid, rejected or all
    std::string method = "all";
    std::optional<std::int64_t> minRupees, maxRupees;
    std::optional<std::int64_t> olderThanDays;
    std::optional<std::string> player;  // a referral code
    std::string risk = "all";  // all, watch (watch and review) or review
    std::string sort = "age";  // age, amount or risk
    bool descending = false;
    std::int64_t page = 1;
};

// One request with what the operator weighs it against.
struct DeskRow {
    WithdrawalRecord request;
    DeskPlayer player;
    RiskScore risk;
    std::int64_t daysActive = 0;
    std::int64_t earnedPerActiveDay = 0;
    std::int64_t accountPlayers = 1;  // players who asked for payouts to this account
    bool repeat = false;  // the player has other pending requests
};

struct DeskPage {
    DeskQuery query;
    std::vector<DeskRow> rows;  // this page's
    std::int64_t matching = 0;
    std::int64_t matchingCoins = 0;
    std::int64_t pages = 1;
    std::int64_t dailyCeiling = 0;
};

inline constexpr std::int64_t kDeskPageSize = 50;

using DayOf = std::function<std::string(std::int64_t unixSeconds)>;

// The risk of each player from its coin syncs, by server day.
RiskScore riskOf(const DeskPlayer& player, const HonestPlay& play, const DayOf& dayOf);

DeskPage loadDesk(OperatorStore& store, const DeskQuery& query, const HonestPlay& play, const DayOf& dayOf,
                  std::int64_t now);
// The named requests, with their players, for a decision's confirmation.
std::vector<DeskRow> loadRows(OperatorStore& store, const std::vector<std::int64_t>& ids, const HonestPlay& play,
                              const DayOf& dayOf);

} // namespace zorvane::server
