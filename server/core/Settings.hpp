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

// Controls against scripted cheating. Every count is a whole number; 0 turns
// that one control off, `enabled = false` turns them all off.
struct Limits {
    bool enabled = true;
    // -1: derived from the allowances (derivedDailyCoinCeiling), so raising a
    // turn allowance raises the ceiling with it.
    std::int64_t dailyCoinCeiling = -1;
    // The fastest honest play is one spin every 1.6 s (under 40 syncs a minute).
    std::int64_t playerSyncsPerMinute = 120;
    std::int64_t profilesPerAddressPerHour = 20;
    std::int64_t redemptionsPerAddressPerDay = 5;
    std::int64_t redemptionsPerCodePerDay = 20;
    // Promotion cards the app shows (pairs in the "banners" content); each
    // pays 50 coins per visit the day allows.
    std::int64_t promotionTasks = 2;
    // Local runs and benchmarks: a loopback peer that sends no forwarded
    // address is not rate limited (the daily ceiling still holds).
    bool exemptLoopback = true;
};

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
    // Open connections per client address; 0: no limit. Loopback clients
    // (a proxy on this machine, the tests) are not limited unless asked.
    std::int64_t maxConnectionsPerAddress = 256;
    bool limitLoopbackConnections = false;
    // The operator console: on its own address when set (keep it off the
    // public port), else under /admin/ of `listen`.
    std::string adminListen;
    std::int64_t adminSessionMinutes = 480;

    std::int64_t startingBalance = 0;
    std::int64_t referralReward = 100;
    std::int64_t maxCoinSync = 500;
    TurnAllowances allowances;
    std::int64_t defaultTaskVisits = 1;
    std::map<std::string, std::int64_t> taskVisits;
    Limits limits;

    std::int64_t writerBatchLimit = 1024;
    std::int64_t writerQueueLimit = 50000;
    // The write-ahead log is started over once it holds this much (and
    // sooner when the disk has little room left).
    std::int64_t walLimitBytes = 256 * 1024 * 1024;
    // SQLite: the writer's page cache, filled with the players' rows and
    // their index at start. Enough for a million players.
    std::int64_t pageCacheBytes = 256 * 1024 * 1024;
    // PostgreSQL: connections (each with its worker thread) per server process.
    std::int64_t databasePoolSize = 16;
    // PostgreSQL: the longest any database call may take, waiting for a
    // connection included, before it is answered 5xx and its connection
    // replaced (the database's own limits cannot act when it is frozen or cut off).
    std::int64_t databaseDeadlineSeconds = 5;

    std::int64_t visitsFor(const std::string& task) const;
    // The ceiling in force: 0 when there is none.
    std::int64_t dailyCoinCeiling() const;
};

// The most an honest player can gain by coin syncs in one server day.
std::int64_t derivedDailyCoinCeiling(const Settings& settings);

// io_threads, with 0 resolved to one per core.
std::size_t ioThreadsFor(const Settings& settings);

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;
EnvironmentLookup processEnvironment();

// Defaults, then the TOML file (when given), then ZORVANE_* variables.
// Command-line values are applied by the caller on top.
Result<Settings> loadSettings(const std::optional<std::string>& file, const EnvironmentLookup& environment);
Result<Done> validateSettings(const Settings& settings);

// "sqlite:PATH" -> PATH
std::optional<std::string> sqlitePathOf(const std::string& databaseUrl);
// "postgresql://..." or "postgres://...": handed to libpq as it is.
bool isPostgresUrl(const std::string& databaseUrl);

} // namespace zorvane::server
