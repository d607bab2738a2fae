/*
 * Declares the PostgreSQL implementation of ConsoleStore, covering operator accounts, sessions,
 * audit actions, withdrawals, player balances and editable content. The private db() gives the
 * methods one connection, which the object owns along with the URL needed to open it. Times come
 * in as arguments, so the caller's clock decides what counts as now.
 */
#pragma once

#include "console/ConsoleStore.hpp"

#include <memory>
#include <pqxx/connection>
#include <string>

namespace zorvane::server {

// The console's store on its own PostgreSQL connection. Each change is one
// transaction; a broken connection is opened again by the next call.
class PostgresConsoleStore final : public ConsoleStore {
public:
    explicit PostgresConsoleStore(const std::string& url);
    ~PostgresConsoleStore() override;

    Result<Done> addOperator(const std::string& name, const std::string& passwordHash, OperatorRole role,
                             std::int64_t now) override;
    Result<Done> removeOperator(const std::string& name) override;
    std::vector<OperatorAccount> operators() override;
    std::optional<OperatorCredential> credential(const std::string& name) override;
    Result<Done> setPassword(const std::string& name, const std::string& passwordHash) override;
    // An absent secret is a valid argument, so the same call serves accounts with and without a
    // second factor.
    Result<Done> setSecondFactor(const std::string& name, const std::optional<std::string>& totpSecret) override;
    bool useTotpStep(std::int64_t operatorId, std::int64_t step) override;

    // Takes the digest of the token, as do session and endSession; the plain token does not pass
    // through this interface.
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
    Result<std::int64_t> adjustBalance(const std::string& canonicalCode, std::int64_t delta, const std::string& reason,
                                       const std::string& operatorName, std::int64_t now) override;

    std::vector<std::pair<std::string, std::string>> content() override;
    Result<Done> setContent(const std::string& key, const std::string& value, const std::string& operatorName,
                            std::int64_t now) override;

private:

    // The reference is valid only while connection_ holds the same object, so fetch it anew for
    // each operation instead of keeping it.
    pqxx::connection& db();

    std::string url_;
    // libpqxx allows one open transaction per connection and no concurrent use, so calls on one
    // store must not overlap.
    std::unique_ptr<pqxx::connection> connection_;
};

} // namespace zorvane::server
