#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace zorvane::server {

class OperatorStore;

// The operator's commands. Each returns the process exit code: 0 done,
// 1 refused or failed (and, for the check, a broken ledger).
class AdminCommands {
public:
    AdminCommands(OperatorStore& store, std::ostream& out, std::ostream& err)
        : store_(store), out_(out), err_(err) {}

    int listContent();
    int getContent(const std::string& key);
    int listWithdrawals(const std::optional<std::string>& status);
    int payWithdrawal(std::int64_t id);
    int rejectWithdrawal(std::int64_t id);
    int showPlayer(const std::string& code);
    int checkLedger();
    // Every row of the database to `out`, in the export format.
    int exportData(std::ostream& out);
    // An export into this (empty) database, all or nothing.
    int importData(std::istream& in);
    // Players (and addresses) a fraud control refused on the server day `day`.
    int listFlagged(const std::string& day);

private:
    OperatorStore& store_;
    std::ostream& out_;
    std::ostream& err_;
};

} // namespace zorvane::server
