#pragma once

#include "core/Result.hpp"
#include "core/Settings.hpp"
#include "store/OperatorStore.hpp"
#include "store/Store.hpp"

#include <memory>
#include <string>

namespace zorvane::server {

// The store the database URL names: sqlite:PATH or postgresql://... Creates or
// migrates the schema.
Result<std::unique_ptr<Store>> openStore(const Settings& settings);
// A SQLite file must exist unless `create`: only `serve`, `admin init` and an
// import into a new file make one, so a mistyped path is an error
// (Failure::notFound). The database must already hold this server's schema
// unless `create`; another program's database is always refused
// (Failure::invalid), with nothing written to it.
Result<std::unique_ptr<OperatorStore>> openOperatorStore(const std::string& databaseUrl, bool create = false);

// The URL without a password, for logs.
std::string databaseForLog(const std::string& databaseUrl);

} // namespace zorvane::server
