#pragma once

#include "console/ConsoleStore.hpp"

#include <memory>
#include <string>

namespace zorvane::server {

// The console's store for the database URL: sqlite:PATH or postgresql://...
// Creates or migrates the schema; throws when the database cannot be opened.
std::unique_ptr<ConsoleStore> openConsoleStore(const std::string& databaseUrl);

} // namespace zorvane::server
