/*
 * Declares the SQLite-backed console store: one object behind the ConsoleStore interface for
 * operator accounts, sessions, dashboard figures, withdrawals, player balances and editable
 * content. Callers work through the overrides, while the private helpers look up single rows and
 * write the action trail. Lookups that may find nothing return an empty optional, and changes that
 * can be refused return a Result. The database type is only forward-declared, so including this
 * header does not pull in the SQLite wrapper.
 */
#pragma once

#include "console/ConsoleStore.hpp"

#include <memory>

namespace zorvane::server {

class SqliteDatabase;

// The console's store on its own connection to the server's SQLite file. Each
// change is one short transaction, so the server's writer only waits a moment.
class SqliteConsoleStore final : public ConsoleStore {
public:
    explicit SqliteConsoleStore(const std::string& path);
    // Has to be defined where SqliteDatabase is a complete type, because destroying db_ deletes
    // one.
    ~SqliteConsoleStore() override;

    Result<Done> addOperator(const std::string& name, const std::string& passwordHash, OperatorRole role,
                             std::int64_t now) override;
    Result<Done> removeOperator(const std::string& name) override;
    std::vector<OperatorAccount> operators() override;
    std::optional<OperatorCredential> credential(const std::string& name) override;
    Result<Done> setPassword(const std::string& name, const std::string& passwordHash) override;
    Result<Done> setSecondFactor(const std::string& name, const std::optional<std::string>& totpSecret) override;
    bool useTotpStep(std::int64_t operatorId, std::int64_t step) override;

    // Sessions are keyed by the digest of the token, so the token itself never passes through this
    // interface.
    void createSession(const Digest& tokenHash, std::int64_t operatorId, std::int64_t now,
                       std::int64_t expiresAt) override;
    std::optional<OperatorAccount> session(const Digest& tokenHash, std::int64_t now) override;
    void endSession(const Digest& tokenHash) override;
    void endSessionsOf(std::int64_t operatorId) override;

    DashboardFigures dashboard(const DayWindow& window) override;
    std::vector<OperatorAction> recentActions(int limit) override;
    ActionPage actions(std::int64_t offset, int limit) override;
    void recordAction(const OperatorAction& action) override;

    std::vector<ConsoleWithdrawal> withdrawals(const WithdrawalFilter& filter) override;
    std::vector<EarningHistory> earningHistories(const std::vector<std::string>& playerCodes,
                                                 const DayWindow& window) override;
    Result<ConsoleWithdrawal> decideWithdrawal(std::int64_t id, bool pay, const std::string& operatorName,
                                               std::int64_t now) override;

    std::optional<PlayerDetail> player(const std::string& canonicalCode, int ledgerLimit) override;
    // The delta is signed, so one method serves both credits and debits.
    Result<std::int64_t> adjustBalance(const std::string& canonicalCode, std::int64_t delta, const std::string& reason,
                                       const std::string& operatorName, std::int64_t now) override;

    std::vector<std::pair<std::string, std::string>> content() override;
    Result<Done> setContent(const std::string& key, const std::string& value, const std::string& operatorName,
                            std::int64_t now) override;

private:
    std::optional<ConsoleWithdrawal> withdrawal(std::int64_t id);
    std::vector<PlayerFlag> flagsOf(std::int64_t playerId);
    // The previous value defaults to an empty optional, so actions that replace nothing can leave
    // it out.
    void record(const std::string& operatorName, const char* action, const std::string& target,
                const std::string& detail, std::int64_t now, const std::optional<std::string>& previous = {});

    // Sole owner of the connection, which closes with the store.
    std::unique_ptr<SqliteDatabase> db_;
};

} // namespace zorvane::server
