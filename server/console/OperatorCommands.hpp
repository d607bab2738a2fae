#pragma once

#include "console/OperatorRole.hpp"

#include <iosfwd>
#include <optional>
#include <string>

namespace zorvane::server {

class OperatorStore;

// `admin operator add|remove|passwd|list`. Each returns the exit code: 0 done,
// 1 refused. Each change is an audit row under `actor`, as in the console.
class OperatorCommands {
public:
    OperatorCommands(OperatorStore& store, std::string actor, std::istream& in, std::ostream& out, std::ostream& err)
        : store_(store), actor_(std::move(actor)), in_(in), out_(out), err_(err) {}

    // The password is the first line of `in` (typed twice, unseen, when it is a terminal).
    int add(const std::string& name, OperatorRole role, bool interactive);
    // Also ends every session of the account.
    int passwd(const std::string& name, bool interactive);
    // Removes the account's second factor (a lost phone), ending its sessions.
    int resetSecondFactor(const std::string& name);
    int remove(const std::string& name);
    int list();

private:
    std::optional<std::string> newPasswordHash(bool interactive);
    void audit(const std::string& name, const std::string& detail);

    OperatorStore& store_;
    std::string actor_;
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
};

} // namespace zorvane::server
