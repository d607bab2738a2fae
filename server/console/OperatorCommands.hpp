#pragma once

#include "console/OperatorRole.hpp"

#include <iosfwd>
#include <string>

namespace zorvane::server {

class ConsoleStore;

// `admin operator add|remove|list`. Each returns the exit code: 0 done, 1 refused.
class OperatorCommands {
public:
    OperatorCommands(ConsoleStore& store, std::istream& in, std::ostream& out, std::ostream& err)
        : store_(store), in_(in), out_(out), err_(err) {}

    // The password is the first line of `in` (typed twice, unseen, when it is a terminal).
    int add(const std::string& name, OperatorRole role, bool interactive);
    int remove(const std::string& name);
    int list();

private:
    ConsoleStore& store_;
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
};

} // namespace zorvane::server
