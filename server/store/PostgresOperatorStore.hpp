#pragma once

#include "store/OperatorStore.hpp"

#include <memory>
#include <pqxx/connection>
#include <string>

namespace pqxx {
class row;
class transaction_base;
}

namespace zorvane::server {

// Pays or rejects one pending request of DECISION inside the caller's
// transaction (with the refund and, for a named operator, the audit row);
// answers its coins.
Result<std::int64_t> decidePendingWithdrawal(pqxx::transaction_base& t, std::int64_t id, const Decision& decision);

// Fills REPORT with the player that has this referral code, in the caller's
// transaction; answers the player's row id, nothing when there is none.
std::optional<std::int64_t> readPlayerReport(pqxx::transaction_base& t, const std::string& canonicalCode,
                                             PlayerReport& report);

// A withdrawal from the fourteen columns of a row that selects w.id,
// p.referral_code, w.points, w.method, w.destination, w.status, w.day,
// w.created_at, the deciding action's operator, action, created_at and
// detail, and the reference and the reason (empty when none), in that order.
WithdrawalRecord withdrawalFromRow(const pqxx::row& r);

// The operator store on its own PostgreSQL connection; a connection the
// server closed while it sat idle is opened again by the next call. Its
// duties are spread over PostgresOperatorStore.cpp (content, flagged days,
// the database as a whole), PostgresWithdrawalDesk.cpp (withdrawals,
// decisions, players, holds) and PostgresOperatorAccounts.cpp (accounts,
// sessions, the dashboard and the audit trail).
class PostgresOperatorStore final : public OperatorStore {
public:
    // Connects and migrates the schema; throws when it cannot, or when the
    // database is not ours (an empty one only without `create`).
    explicit PostgresOperatorStore(const std::string& url, bool create = false);
    ~PostgresOperatorStore() override;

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
    pqxx::connection& db();
    // An audit row, in the caller's transaction.
    static void record(pqxx::transaction_base& t, const std::string& operatorName, const char* action,
                       const std::string& target, const std::string& detail, std::int64_t now,
                       const std::optional<std::string>& previous = {});

    std::string url_;
    // Sole owner, so the store cannot be copied. A pqxx connection serves one thread and one open
    // transaction at a time.
    std::unique_ptr<pqxx::connection> connection_;
};

} // namespace zorvane::server
