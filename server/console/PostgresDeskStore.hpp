#pragma once

#include "console/DeskStore.hpp"

#include <functional>
#include <memory>
#include <pqxx/connection>
#include <string>

namespace pqxx {
class row;
}

namespace zorvane::server {

class PostgresOperatorStore;

// A withdrawal as the console shows it, from the first twelve columns of a
// row that selects w.id, p.referral_code, w.points, w.method,
// w.destination, w.status, w.day, w.created_at and the deciding action's
// operator, action, created_at and detail, in that order.
ConsoleWithdrawal withdrawalFromRow(const pqxx::row& r);


class PostgresDeskStore final : public DeskStore {
public:
    PostgresDeskStore(std::function<pqxx::connection&()> connection, std::string url);
    ~PostgresDeskStore() override;

    std::vector<DeskRequest> requests(const DeskFilter& filter) override;
    std::vector<DeskPlayer> players(const std::vector<std::string>& codes) override;
    std::map<std::string, std::int64_t> playersPerAccount(const std::vector<std::string>& accounts) override;
    Result<std::vector<DeskRequest>> decide(const Decision& decision) override;
    Result<Done> hold(const std::string& code, const std::string& reason, const std::string& operatorName,
                      std::int64_t now) override;
    Result<Done> release(const std::string& code, const std::string& operatorName, std::int64_t now) override;
    std::optional<PlayerHold> holdOf(const std::string& code) override;
    std::vector<Redeemer> redeemersOf(const std::string& code) override;
    FlaggedDay flagged(const std::string& day) override;

private:

    std::function<pqxx::connection&()> connection_;
    std::string url_;
    std::unique_ptr<PostgresOperatorStore> reports_;  // opened on first use
};

} // namespace zorvane::server
