#pragma once

#include <iosfwd>
#include <string>

namespace zorvane::server {

class OperatorStore;

// The name audit rows give a command-line change: "cli:" and the Unix user
// the command runs as, and the one sudo names when it ran under sudo
// ("cli:zorvane (sudo by alice)").
std::string commandLineActor();

// Commands that change what the console changes: through the operator store,
// with the console's checks, writing the console's audit row under `actor`.
// Each returns the exit code: 0 done, 1 refused.
class AuditedCommands {
public:
    AuditedCommands(OperatorStore& store, std::string actor, std::ostream& out, std::ostream& err)
        : store_(store), actor_(std::move(actor)), out_(out), err_(err) {}

    int setContent(const std::string& key, const std::string& value);

private:
    OperatorStore& store_;
    std::string actor_;
    std::ostream& out_;
    std::ostream& err_;
};

} // namespace zorvane::server
