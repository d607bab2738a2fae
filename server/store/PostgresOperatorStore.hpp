#pragma once

#include "store/OperatorStore.hpp"

#include <memory>
#include <pqxx/connection>
#include <string>

namespace pqxx {
class transaction_base;
}

namespace zorvane::server {

// Pays or rejects one pending request inside the caller's transaction (with
// the refund and, for a named operator, the audit row); answers its coins.
Result<std::int64_t> decidePendingWithdrawal(pqxx::transaction_base& t, std::int64_t id, bool pay, std::int64_t now,
                                             const DecisionNote& note);

// Fills REPORT with the player that has this referral code, in the caller's
// transaction; answers the player's row id, nothing when there is none.
std::optional<std::int64_t> readPlayerReport(pqxx::transaction_base& t, const std::string& canonicalCode,
                                             PlayerReport& report);

class PostgresOperatorStore final : public OperatorStore {
public:
    // Connects and creates or migrates the schema; throws when it cannot.
    explicit PostgresOperatorStore(const std::string& url, bool create = false);
    ~PostgresOperatorStore() override;

    std::vector<std::pair<std::string, std::string>> listContent() override;
    std::optional<std::string> content(const std::string& key) override;
    Result<Done> setContent(const std::string& key, const std::string& value, std::int64_t now) override;
    std::vector<WithdrawalRow> withdrawals(const std::optional<std::string>& status) override;
    Result<WithdrawalRow> decideWithdrawal(std::int64_t id, bool pay, const DecisionNote& note,
                                           std::int64_t now) override;
    std::optional<PlayerReport> player(const std::string& canonicalCode) override;
    LedgerReport checkLedger() override;
    std::vector<FlaggedPlayer> flaggedPlayers(const std::string& day) override;
    std::vector<FlaggedAddress> flaggedAddresses(const std::string& day) override;
    int schemaVersion() override;
    void exportRows(const TableRowSink& sink) override;
    Result<std::int64_t> importRows(const TableRowSource& source) override;

private:
    std::unique_ptr<pqxx::connection> connection_;
};

} // namespace zorvane::server
