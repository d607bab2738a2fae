#pragma once

#include <memory>
#include <pqxx/connection>
#include <string>

namespace zorvane::server {

// A connection to the database the URL names, with bounded waits: connecting
// gives up after a few seconds (unless the URL says otherwise) and no statement
// runs longer than `statement_timeout`, so an outage is answered, never waited out.
std::unique_ptr<pqxx::connection> connectPostgres(const std::string& url, int connectTimeoutSeconds = 3);

// The URL as connectPostgres uses it: the connect time-out added unless it
// sets one (libpq waits at least 2 s).
std::string postgresConnectUrl(const std::string& url, int connectTimeoutSeconds = 3);
// Run first on every new session: the statement, lock and idle-in-transaction limits.
inline constexpr const char* kPostgresSessionSetup =
    "SET statement_timeout = '10s'; SET idle_in_transaction_session_timeout = '30s'; SET lock_timeout = '5s'";

// Brings the schema up to the newest version, one migration per transaction,
// under an advisory lock: safe while other processes start on the same database.
void migratePostgres(pqxx::connection& connection);

int postgresSchemaVersion(pqxx::connection& connection);
int postgresNewestSchemaVersion();

} // namespace zorvane::server
