#pragma once

#include "store/OperatorStore.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::server {

class SqliteDatabase;

// Marks a pending withdrawal paid or rejected, a rejection giving its coins back
// through the ledger; runs inside the caller's transaction so the caller can add
// its own rows to the same decision. Answers the withdrawal's points.
Result<std::int64_t> decidePendingWithdrawal(SqliteDatabase& db, std::int64_t id, bool pay, std::int64_t now,
                                             const DecisionNote& note = {});

// Fills REPORT with the player that has this referral code, in the caller's
// transaction; answers the player's row id, nothing when there is none.
std::optional<std::int64_t> readPlayerReport(SqliteDatabase& db, const std::string& canonicalCode,
                                             PlayerReport& report);

class SqliteOperatorStore final : public OperatorStore {
public:
    // Opens an existing database of ours only unless `create` (throws
    // SqliteError or NotOurDatabase otherwise): a mistyped path must not turn
    // into a new, empty database. Even with `create`, another program's
    // database is refused untouched.
    explicit SqliteOperatorStore(const std::string& path, bool create = false);
    ~SqliteOperatorStore() override;

    std::vector<std::pair<std::string, std::string>> listContent() override;
    std::optional<std::string> content(const std::string& key) override;
    Result<Done> setContent(const std::string& key, const std::string& value, std::int64_t now) override;

    std::vector<WithdrawalRow> withdrawals(const std::optional<std::string>& status) override;
    // Pays or rejects a pending withdrawal; a rejection gives the coins back with a ledger row.
    Result<WithdrawalRow> decideWithdrawal(std::int64_t id, bool pay, const DecisionNote& note,
                                           std::int64_t now) override;

    std::optional<PlayerReport> player(const std::string& canonicalCode) override;
    LedgerReport checkLedger() override;
    int schemaVersion() override;
    void exportRows(const TableRowSink& sink) override;
    Result<std::int64_t> importRows(const TableRowSource& source) override;

    std::vector<FlaggedPlayer> flaggedPlayers(const std::string& day) override;
    std::vector<FlaggedAddress> flaggedAddresses(const std::string& day) override;

private:
    std::optional<WithdrawalRow> withdrawal(std::int64_t id);

    std::unique_ptr<SqliteDatabase> db_;
};

} // namespace zorvane::server
