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
Result<std::unique_ptr<OperatorStore>> openOperatorStore(const std::string& databaseUrl);

// The URL without a password, for logs.
std::string databaseForLog(const std::string& databaseUrl);

} // namespace zorvane::server
