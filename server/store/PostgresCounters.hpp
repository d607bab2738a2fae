#pragma once

#include <pqxx/connection>

namespace zorvane::server {

// The counted rate limits (syncs a minute per player, profiles an hour and
// accepted codes a day per address), kept in the database so that every
// server process counts in the same place, inside the statement or
// transaction that does the work. Unlogged tables: a count is worth no log
// flush, and a crash or a failover that loses the counts of the current
// window only lets them start again. Not part of the versioned schema: they
// hold nothing an export or a backup should carry.
void createPostgresCounters(pqxx::connection& connection);

// Drops the counts of addresses whose windows ended long ago.
void pruneAddressCounts(pqxx::connection& connection);

// $1 control, $2 address, $3 window, $4 limit, $5 the window's end: takes one
// of the address's allowance; no row when none is left.
extern const char* const kCountAddressSql;
// $1 control, $2 address, $3 window: what the address used in that window.
extern const char* const kAddressCountSql;
// $1 identity, $2 minute, $3 limit: the balance, and whether the sync was
// counted (false: over the rate); no row for an unknown player.
extern const char* const kCountedBalanceSql;

} // namespace zorvane::server
