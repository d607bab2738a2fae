#pragma once

#include "core/Result.hpp"
#include "core/TurnAllowances.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::server {

struct Settings {
    std::string listen = "127.0.0.1:8080";
    std::string database = "sqlite:var/zorvane.db";
    std::int64_t ioThreads = 0;  // 0: one per core
    std::int64_t readTimeoutSeconds = 15;
    std::string staticDir = "var/static";
    std::string publicUrl;  // empty: the address the server listens on
    std::string timeZone = "UTC";
    std::vector<std::string> trustedProxies;
    bool logRequests = true;

    std::int64_t startingBalance = 0;
    std::int64_t referralReward = 100;
    std::int64_t maxCoinSync = 500;
    TurnAllowances allowances;
    std::int64_t defaultTaskVisits = 1;
    std::map<std::string, std::int64_t> taskVisits;

    std::int64_t writerBatchLimit = 1024;
    std::int64_t writerQueueLimit = 50000;

    std::int64_t visitsFor(const std::string& task) const;
};

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;
EnvironmentLookup processEnvironment();

// Defaults, then the TOML file (when given), then ZORVANE_* variables.
// Command-line values are applied by the caller on top.
Result<Settings> loadSettings(const std::optional<std::string>& file, const EnvironmentLookup& environment);
Result<Done> validateSettings(const Settings& settings);

// "sqlite:PATH" -> PATH
std::optional<std::string> sqlitePathOf(const std::string& databaseUrl);

} // namespace zorvane::server
