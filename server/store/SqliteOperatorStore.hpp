#pragma once

#include "store/OperatorStore.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::server {

class Query;
class SqliteDatabase;

// Marks one pending withdrawal of DECISION paid or rejected, a rejection
// giving its coins back through the ledger, and audits it when the decision
// names an operator. Runs inside the caller's transaction so the caller can
// add its own rows to the same decision. Answers the withdrawal's points.
Result<std::int64_t> decidePendingWithdrawal(SqliteDatabase& db, std::int64_t id, const Decision& decision);

// Fills REPORT with the player that has this referral code, in the caller's
// transaction; answers the player's row id, nothing when there is none.
std::optional<std::int64_t> readPlayerReport(SqliteDatabase& db, const std::string& canonicalCode,
                                             PlayerReport& report);

// A withdrawal from the fourteen columns of a query that selects w.id,
// p.referral_code, w.points, w.method, w.destination, w.status, w.day,
// w.created_at, the deciding action's operator, action, created_at and
// detail, and the reference and the reason (empty when none), in that order.
WithdrawalRecord withdrawalFromQuery(const Query& q);

// The operator store on its own connection to the server's SQLite file. Its
// duties are spread over SqliteOperatorStore.cpp (content, flagged days, the
// database as a whole), SqliteWithdrawalDesk.cpp (withdrawals, decisions,
// players, holds) and SqliteOperatorAccounts.cpp (accounts, sessions, the
// dashboard and the audit trail).
class SqliteOperatorStore final : public OperatorStore {
public:
    // Opens an existing database of ours only unless `create` (throws
    // SqliteError or NotOurDatabase otherwise): a mistyped path must not turn
    // into a new, empty database. Even with `create`, another program's
    // database is refused untouched.
    explicit SqliteOperatorStore(const std::string& path, bool create = false);
    ~SqliteOperatorStore() override;

    std::vector<std::pair<std::string, std::string>> content() override;
    std::optional<std::string> content(const std::string& key) override;
    Result<Done> setContent(const std::string& key, const std::string& value, const std::string& operatorName,
                            std::int64_t now) override;

    std::vector<WithdrawalRecord> withdrawals(const WithdrawalFilter& filter) override;
    Result<std::vector<WithdrawalRecord>> decide(const Decision& decision) override;
    std::vector<DeskPlayer> players(const std::vector<std::string>& codes) override;
    std::vector<EarningHistory> earningHistories(const std::vector<std::string>& playerCodes,
                                                 const DayWindow& window) override;
    std::map<std::string, std::int64_t> playersPerAccount(const std::vector<std::string>& accounts) override;

    std::optional<PlayerDetail> player(const std::string& canonicalCode, int ledgerLimit) override;
    Result<std::int64_t> adjustBalance(const std::string& canonicalCode, std::int64_t delta, const std::string& reason,
                                       const std::string& operatorName, std::int64_t now) override;
    Result<Done> hold(const std::string& code, const std::string& reason, const std::string& operatorName,
                      std::int64_t now) override;
    Result<Done> release(const std::string& code, const std::string& operatorName, std::int64_t now) override;
    std::optional<PlayerHold> holdOf(const std::string& code) override;
    std::vector<Redeemer> redeemersOf(const std::string& code) override;

    FlaggedDay flagged(const std::string& day) override;

    Result<Done> addOperator(const std::string& name, const std::string& passwordHash, OperatorRole role,
                             std::int64_t now) override;
    Result<Done> removeOperator(const std::string& name) override;
    std::vector<OperatorAccount> operators() override;
    std::optional<OperatorCredential> credential(const std::string& name) override;
    Result<Done> setPassword(const std::string& name, const std::string& passwordHash) override;
    Result<Done> setSecondFactor(const std::string& name, const std::optional<std::string>& totpSecret) override;
    bool useTotpStep(std::int64_t operatorId, std::int64_t step) override;

    void createSession(const Digest& tokenHash, std::int64_t operatorId, std::int64_t now,
                       std::int64_t expiresAt) override;
    std::optional<OperatorAccount> session(const Digest& tokenHash, std::int64_t now) override;
    void endSession(const Digest& tokenHash) override;
    void endSessionsOf(std::int64_t operatorId) override;

    DashboardFigures dashboard(const DayWindow& window) override;
    std::vector<OperatorAction> recentActions(int limit) override;
    ActionPage actions(std::int64_t offset, int limit) override;
    void recordAction(const OperatorAction& action) override;

    LedgerReport checkLedger() override;
    int schemaVersion() override;
    void exportRows(const TableRowSink& sink) override;
    Result<std::int64_t> importRows(const TableRowSource& source) override;

private:
    // An audit row, in the caller's transaction.
    void record(const std::string& operatorName, const char* action, const std::string& target,
                const std::string& detail, std::int64_t now, const std::optional<std::string>& previous = {});
    std::optional<WithdrawalRecord> withdrawal(std::int64_t id);
    // The fraud controls' refusals of this player, newest day first.
    std::vector<PlayerFlag> flagsOf(std::int64_t playerId);

    std::unique_ptr<SqliteDatabase> db_;
};

} // namespace zorvane::server
