#pragma once

#include <stdexcept>
#include <string>

namespace zorvane::server {

// What a database holds before anything is added to it.
enum class SchemaState {
    ours,     // this server's tables, at some version
    empty,    // nothing at all: a new file or a new database
    foreign,  // another program's tables, or not a database at all
};

// Thrown when a database may not be used as asked; nothing was written to it.
class NotOurDatabase : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Refuses (throws NotOurDatabase) a database that is not ours; an empty one
// only when `mayInitialise` is false. `where` names it in the message.
void requireOurSchema(SchemaState state, bool mayInitialise, const std::string& where);

} // namespace zorvane::server
