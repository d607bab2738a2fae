#pragma once

#include "console/ConsoleStore.hpp"
#include "core/Result.hpp"
#include "store/OperatorStore.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::server {

struct DeskFilter {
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

struct DeskRequest {
    ConsoleWithdrawal withdrawal;
    std::string reference;  // the payout's, when paid
    std::string reason;     // the rejection's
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

struct Decision {
    std::vector<std::int64_t> ids;
    bool pay = false;
    std::string reference;  // required to pay
    std::string reason;     // required to reject
    std::string operatorName;
    std::int64_t now = 0;
};

struct FlaggedDay {
    std::vector<FlaggedPlayer> players;
    std::vector<FlaggedAddress> addresses;
};

// What the withdrawal desk, the flagged page and holds need from the database.
class DeskStore {
public:
    virtual ~DeskStore() = default;

    // Oldest first.
    virtual std::vector<DeskRequest> requests(const DeskFilter& filter) = 0;
    virtual std::vector<DeskPlayer> players(const std::vector<std::string>& codes) = 0;
    // For each payment account: how many players asked for a payout to it.
    virtual std::map<std::string, std::int64_t> playersPerAccount(const std::vector<std::string>& accounts) = 0;
    // All or nothing: every request must be pending (and, to be paid, of a
    // player not on hold). Each decision is audited with its operator.
    virtual Result<std::vector<DeskRequest>> decide(const Decision& decision) = 0;

    virtual Result<Done> hold(const std::string& code, const std::string& reason, const std::string& operatorName,
                              std::int64_t now) = 0;
    virtual Result<Done> release(const std::string& code, const std::string& operatorName, std::int64_t now) = 0;
    virtual std::optional<PlayerHold> holdOf(const std::string& code) = 0;
    // Who redeemed this player's code, newest first.
    virtual std::vector<Redeemer> redeemersOf(const std::string& code) = 0;

    virtual FlaggedDay flagged(const std::string& day) = 0;
};

} // namespace zorvane::server
