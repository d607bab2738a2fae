#pragma once

#include "core/Result.hpp"
#include "store/Store.hpp"
#include "store/StoreTables.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::server {

struct WithdrawalRow {
    std::int64_t id = 0;
    std::string playerCode;
    std::int64_t points = 0;
    std::string method;
    std::string destination;
    std::string status;
    std::string day;
    std::int64_t createdAt = 0;
    std::string reference;
    std::string reason;
};

// What an operator gives with a decision; a named operator's decision is audited.
struct DecisionNote {
    std::string reference;  // of the payout
    std::string reason;     // of the rejection
    std::string operatorName;
};
inline constexpr const char* kPlayerOnHold = "its player is on hold";
// A payout's audit detail, the same for every way of deciding.
std::string decisionDetail(bool pay, std::int64_t points, const std::string& method, const std::string& account,
                           const DecisionNote& note);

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

// One row of a table, column by column as StoreTables lists them.
using TableRowSink = std::function<void(const TableSpec& table, const TableRow& row)>;
// The next row to import; nullopt at the end.
using TableRowSource = std::function<std::optional<std::pair<const TableSpec*, TableRow>>()>;

// What operators do to the database, beside running servers: each operation
// is its own short transaction, so the servers only wait a moment.
class OperatorStore {
public:
    virtual ~OperatorStore() = default;

    virtual std::vector<std::pair<std::string, std::string>> listContent() = 0;
    virtual std::optional<std::string> content(const std::string& key) = 0;
    virtual Result<Done> setContent(const std::string& key, const std::string& value, std::int64_t now) = 0;

    virtual std::vector<WithdrawalRow> withdrawals(const std::optional<std::string>& status) = 0;
    // Pays or rejects a pending withdrawal; a rejection gives the coins back with a ledger row.
    virtual Result<WithdrawalRow> decideWithdrawal(std::int64_t id, bool pay, const DecisionNote& note,
                                                   std::int64_t now) = 0;

    virtual std::optional<PlayerReport> player(const std::string& canonicalCode) = 0;
    virtual LedgerReport checkLedger() = 0;

    // The day's refusals, most refused first. The operator console shows these too.
    virtual std::vector<FlaggedPlayer> flaggedPlayers(const std::string& day) = 0;
    virtual std::vector<FlaggedAddress> flaggedAddresses(const std::string& day) = 0;

    virtual int schemaVersion() = 0;
    // Every row of every table, from one consistent snapshot, in a fixed order.
    virtual void exportRows(const TableRowSink& sink) = 0;
    // All or nothing, into a database without players; content rows replace the defaults.
    virtual Result<std::int64_t> importRows(const TableRowSource& source) = 0;
};

} // namespace zorvane::server
