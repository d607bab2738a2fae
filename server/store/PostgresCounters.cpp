#include "store/PostgresCounters.hpp"

#include <pqxx/pqxx>

namespace zorvane::server {

const char* const kCountAddressSql =
    "INSERT INTO address_counts AS a (control, address, period, count, ends_at) VALUES ($1, $2, $3, 1, $5) "
    "ON CONFLICT (control, address) DO UPDATE SET period = excluded.period, ends_at = excluded.ends_at, "
    "count = CASE WHEN a.period = excluded.period THEN a.count + 1 ELSE 1 END "
    "WHERE a.period <> excluded.period OR a.count < $4::bigint RETURNING count";

const char* const kAddressCountSql =
    "SELECT CASE WHEN period = $3 THEN count ELSE 0 END FROM address_counts WHERE control = $1 AND address = $2";

const char* const kCountedBalanceSql =
    "WITH counted AS (INSERT INTO sync_counts AS s (player_id, minute, count) "
    "SELECT id, $2::bigint, 1 FROM players WHERE identity = $1 "
    "ON CONFLICT (player_id) DO UPDATE SET minute = excluded.minute, "
    "count = CASE WHEN s.minute = excluded.minute THEN s.count + 1 ELSE 1 END "
    "WHERE s.minute <> excluded.minute OR s.count < $3::bigint RETURNING 1) "
    "SELECT coins, EXISTS (SELECT 1 FROM counted) FROM players WHERE identity = $1";

void createPostgresCounters(pqxx::connection& connection)
{
    pqxx::work t(connection);
    // The same lock as the migrations take is not needed: this one only
    // keeps processes that start together from creating the tables twice.
    t.exec("SELECT pg_advisory_xact_lock(7361002)");
    t.exec("CREATE UNLOGGED TABLE IF NOT EXISTS sync_counts ("
           "player_id bigint PRIMARY KEY, minute bigint NOT NULL, count bigint NOT NULL)");
    t.exec("CREATE UNLOGGED TABLE IF NOT EXISTS address_counts ("
           "control text NOT NULL, address text NOT NULL, period bigint NOT NULL, count bigint NOT NULL, "
           "ends_at bigint NOT NULL, PRIMARY KEY (control, address))");
    t.commit();
}

void pruneAddressCounts(pqxx::connection& connection)
{
    // Measured against the newest window's end, not this machine's clock:
    // two days before it, every window has ended.
    pqxx::nontransaction t(connection);
    t.exec("DELETE FROM address_counts WHERE ends_at < (SELECT max(ends_at) FROM address_counts) - 172800");
}

} // namespace zorvane::server
