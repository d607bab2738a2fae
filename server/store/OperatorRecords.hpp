#pragma once

#include "console/OperatorRole.hpp"
#include "store/Store.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::server {

// What operators read and change, as the operator store answers it.

struct OperatorAccount {
    std::int64_t id = 0;
    std::string name;
    std::int64_t createdAt = 0;
    OperatorRole role = OperatorRole::viewer;
};

struct OperatorCredential {
    OperatorAccount account;
    std::string passwordHash;
    std::optional<std::string> totpSecret;  // base32; set once a second factor is enrolled
};

struct OperatorAction {
    std::string operatorName;
    std::string action;  // "pay", "reject", "adjust", "content", "hold", "release", "login", ...
    std::string target;
    std::string detail;
    std::int64_t at = 0;
    std::optional<std::string> previous;  // a content change: the value before
};

struct ActionPage {
    std::vector<OperatorAction> actions;  // newest first
    std::int64_t total = 0;
};

// A withdrawal request and, once decided, how and by whom.
struct WithdrawalRecord {
    std::int64_t id = 0;
    std::string playerCode;
    std::int64_t points = 0;
    std::string method;
    std::string destination;
    std::string status;  // pending, paid or rejected
    std::string day;
    std::int64_t createdAt = 0;
    std::string reference;  // the payout's, when paid
    std::string reason;     // the rejection's
    std::optional<OperatorAction> decision;  // the audit row of an operator's decision
};

struct WithdrawalFilter {
    std::optional<std::string> status;  // pending, paid or rejected; nothing: all
    std::optional<std::string> method;
    std::optional<std::int64_t> minPoints, maxPoints;
    std::optional<std::int64_t> createdBefore;  // unix seconds
    std::optional<std::string> playerCode;
    std::vector<std::int64_t> ids;  // empty: any
    // Which end the limit keeps; the answer is oldest first either way.
    bool newestFirst = false;
    int limit = 10000;
};

// Pays or rejects requests. Paying needs the payment provider's reference,
// rejecting a reason; a named operator's decision is audited.
struct Decision {
    std::vector<std::int64_t> ids;
    bool pay = false;
    std::string reference;
    std::string reason;
    std::string operatorName;
    std::int64_t now = 0;
};

inline constexpr const char* kPlayerOnHold = "its player is on hold";
// A payout's audit detail, the same for every way of deciding.
std::string decisionDetail(const Decision& decision, std::int64_t points, const std::string& method,
                           const std::string& account);

struct PlayerFlag {
    std::string day;
    std::string control;
    std::int64_t count = 0;
};

struct PlayerReport {
    std::string referralCode;
    std::int64_t coins = 0;
    std::int64_t spin = 0, luckySpin = 0, scratch = 0, daily = 0, math = 0, watch = 0;
    std::string day;
    std::int64_t createdAt = 0;
    std::int64_t ledgerSum = 0;
    std::int64_t ledgerRows = 0;
    std::int64_t pendingWithdrawals = 0;
    std::optional<std::string> redeemedCode;
};

struct LedgerLine {
    std::int64_t id = 0;
    std::int64_t delta = 0;
    std::string reason;
    std::int64_t balanceAfter = 0;
    std::int64_t createdAt = 0;
};

struct PlayerDetail : PlayerReport {
    std::vector<LedgerLine> ledger;  // newest first, at most the limit asked for
    std::vector<WithdrawalRecord> withdrawals;  // newest first
    std::vector<PlayerFlag> flags;
};

// Where a player's coins came from, by the ledger's reasons.
struct CoinSources {
    std::int64_t start = 0;
    std::int64_t syncs = 0;
    std::int64_t referrals = 0;
    std::int64_t adjustments = 0;  // either way
    std::int64_t refunds = 0;
    std::int64_t withdrawn = 0;  // as a positive number
    // Paid through coin syncs like every other prize: the promotion visits used, at their reward.
    std::int64_t taskVisits = 0;
};

struct PlayerHold {
    std::string reason;
    std::string operatorName;
    std::int64_t at = 0;
};

struct CoinSyncRow {
    std::int64_t at = 0;
    std::int64_t amount = 0;
};

// A payer as the withdrawal desk weighs it.
struct DeskPlayer {
    std::string code;
    std::int64_t balance = 0;
    std::int64_t createdAt = 0;
    CoinSources sources;
    std::vector<CoinSyncRow> syncs;  // oldest first
    std::int64_t pending = 0, paid = 0, rejected = 0;
    std::int64_t pendingCoins = 0, paidCoins = 0;
    std::optional<PlayerHold> hold;
    std::vector<PlayerFlag> flags;
};

// Adds one ledger row of PLAYER to where its coins came from.
void countLedgerRow(DeskPlayer& player, const std::string& reason, std::int64_t delta, std::int64_t at);

struct Redeemer {
    std::string code;
    std::string address;  // empty for redemptions kept before addresses were
    std::int64_t at = 0;
};

// The days the dashboard and the earning histories cover, and how a moment
// maps to a server day.
struct DayWindow {
    std::vector<std::string> days;  // oldest first; the last one is today
    std::int64_t since = 0;         // unix seconds at or before the start of the first day
    std::function<std::string(std::int64_t unixSeconds)> dayOf;
};

// Beside a withdrawal request: how its player came by the coins.
struct EarningHistory {
    std::string playerCode;
    std::int64_t balance = 0;
    std::int64_t createdAt = 0;
    std::int64_t earnedTotal = 0;
    std::int64_t withdrawnTotal = 0;
    std::vector<std::int64_t> earnedPerDay;  // over the window's days
    std::vector<PlayerFlag> flags;
};

// What the dashboard shows. The per-day series run over `days`, oldest first.
struct DashboardFigures {
    std::int64_t players = 0;
    std::int64_t seenToday = 0;
    std::int64_t seenLast7Days = 0;
    std::int64_t impressionsToday = 0;
    std::int64_t coinsIssuedToday = 0;
    std::int64_t outstandingCoins = 0;
    std::int64_t pendingWithdrawals = 0;
    std::int64_t pendingCoins = 0;
    std::int64_t flaggedToday = 0;
    std::vector<std::string> days;
    std::vector<std::int64_t> seenPerDay;
    std::vector<std::int64_t> issuedPerDay;
    std::vector<std::int64_t> withdrawnPerDay;  // requested that day, whatever became of it
    std::vector<std::int64_t> paidPerDay;       // by the day of the decision
    std::vector<std::int64_t> refundedPerDay;   // rejected, by the day of the decision
};

// A player some fraud control refused on one day: refusals by control, with
// what the operator weighs them against. Named by referral code only.
struct FlaggedPlayer {
    std::string referralCode;
    std::array<std::int64_t, kControlCount> refusals{};  // indexed by Control
    std::int64_t totalRefusals = 0;
    std::int64_t coins = 0;
    std::int64_t pendingWithdrawals = 0;
    std::int64_t pendingCoins = 0;
};

// A client address refused before it had a player (profile creations,
// redemptions from one address).
struct FlaggedAddress {
    std::string address;
    std::array<std::int64_t, kControlCount> refusals{};
    std::int64_t totalRefusals = 0;
};

// One day's refusals, most refused first.
struct FlaggedDay {
    std::vector<FlaggedPlayer> players;
    std::vector<FlaggedAddress> addresses;
};

// Adds COUNT refusals by the control named CONTROL to a flagged player or
// address; a control this server no longer knows counts towards the total only.
template <class Flagged>
void countRefusals(Flagged& flagged, const std::string& control, std::int64_t count)
{
    for (std::size_t i = 0; i < kControlCount; ++i)
        if (control == controlName(static_cast<Control>(i)))
            flagged.refusals[i] += count;
    flagged.totalRefusals += count;
}

// Most refused first; the equally refused keep the order they were read in.
void sortByRefusals(FlaggedDay& day);

struct LedgerMismatch {
    std::string referralCode;
    std::int64_t coins = 0;
    std::int64_t ledgerSum = 0;
    std::optional<std::int64_t> lastBalanceAfter;
};

struct LedgerReport {
    std::int64_t players = 0;
    std::int64_t ledgerRows = 0;
    std::vector<LedgerMismatch> mismatches;
};

} // namespace zorvane::server
