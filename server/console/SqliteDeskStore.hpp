#pragma once

#include "console/DeskStore.hpp"

#include <memory>
#include <string>

namespace zorvane::server {

class Query;
class SqliteDatabase;
class SqliteOperatorStore;

// A withdrawal as the console shows it, from the first twelve columns of a
// query that selects w.id, p.referral_code, w.points, w.method,
// w.destination, w.status, w.day, w.created_at and the deciding action's
// operator, action, created_at and detail, in that order.
ConsoleWithdrawal withdrawalFromQuery(const Query& q);

class SqliteDeskStore final : public DeskStore {
public:
    SqliteDeskStore(SqliteDatabase& db, std::string path);
    ~SqliteDeskStore() override;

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
    std::optional<DeskRequest> request(std::int64_t id);
    void record(const std::string& operatorName, const char* action, const std::string& target,
                const std::string& detail, std::int64_t now);

    SqliteDatabase& db_;
    std::string path_;
    std::unique_ptr<SqliteOperatorStore> reports_;  // opened on first use
};

} // namespace zorvane::server
