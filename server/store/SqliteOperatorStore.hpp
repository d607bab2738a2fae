#pragma once

#include "core/Result.hpp"
#include "store/Store.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::server {

class SqliteDatabase;

struct WithdrawalRow {
    std::int64_t id = 0;
    std::string playerCode;
    std::int64_t points = 0;
    std::string method;
    std::string destination;
    std::string status;
    std::string day;
    std::int64_t createdAt = 0;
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

// What operators do to the database, beside a running server: each operation
// is its own short transaction, so the server's writer only waits a moment.
class SqliteOperatorStore {
public:
    explicit SqliteOperatorStore(const std::string& path);
    ~SqliteOperatorStore();

    std::vector<std::pair<std::string, std::string>> listContent();
    std::optional<std::string> content(const std::string& key);
    Result<Done> setContent(const std::string& key, const std::string& value, std::int64_t now);

    std::vector<WithdrawalRow> withdrawals(const std::optional<std::string>& status);
    // Pays or rejects a pending withdrawal; a rejection gives the coins back with a ledger row.
    Result<WithdrawalRow> decideWithdrawal(std::int64_t id, bool pay, std::int64_t now);

    std::optional<PlayerReport> player(const std::string& canonicalCode);
    LedgerReport checkLedger();

    // The day's refusals, most refused first. The operator console shows these too.
    std::vector<FlaggedPlayer> flaggedPlayers(const std::string& day);
    std::vector<FlaggedAddress> flaggedAddresses(const std::string& day);

private:
    std::optional<WithdrawalRow> withdrawal(std::int64_t id);

    std::unique_ptr<SqliteDatabase> db_;
};

} // namespace zorvane::server
