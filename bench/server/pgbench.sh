#!/usr/bin/env bash
# The database's own ceiling for coin syncs, without any zorvane-server: pgbench
# runs the very statement a sync runs (prepared, one per transaction, each a
# durable commit) on the cluster settings and seeded players of postgres.sh, at
# several client counts. What a server on this machine could reach at best.
#
#   bench/server/pgbench.sh [BUILD_DIR]      (default: build)
# Environment: DURATION (10, seconds), PLAYERS (1000), CLIENTS ("16 32 64 128"),
#              JOBS (pgbench threads, 4), PG_SETTINGS (extra cluster settings).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
server_bin=$build/bin/zorvane-server
duration=${DURATION:-10}
players=${PLAYERS:-1000}
clients=${CLIENTS:-16 32 64 128}
jobs=${JOBS:-4}
cluster=$root/tests/server/postgres_cluster.sh

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
[ -x "$pgbin/pgbench" ] || { echo "pgbench.sh: pgbench is missing (the postgresql package)" >&2; exit 1; }
[ -x "$server_bin" ] || { echo "pgbench.sh: build zorvane-server first ($server_bin)" >&2; exit 1; }

work=$(mktemp -d /tmp/zorvane-pgceiling.XXXXXX)
chmod 0755 "$work"
cleanup() {
  "$cluster" stop "$work/cluster.state" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$here/pg_common.sh"
start_bench_cluster
seed_export "$players"
import_seed bench

# The sync statement as the store prepares it; the identity is the one seed.py
# wrote for a random player, the day's ceiling off as in postgres.sh.
cat > "$work/sync.sql" <<'SQL'
\set player random(1, :players)
\set coins random(1, 500)
WITH changed AS (UPDATE players SET coins = coins + :coins::bigint, earned_day = CASE WHEN 0::bigint > 0 THEN '2024-03-10' ELSE earned_day END, earned_coins = CASE WHEN 0::bigint > 0 THEN (CASE WHEN earned_day = '2024-03-10' THEN earned_coins ELSE 0 END) + :coins::bigint ELSE earned_coins END WHERE identity = sha256(convert_to('bench-device-' || :player, 'UTF8')) AND coins <= 9223372036854775807 - :coins::bigint AND (0::bigint <= 0 OR (CASE WHEN earned_day = '2024-03-10' THEN earned_coins ELSE 0 END) <= 0::bigint - :coins::bigint) RETURNING id, coins) INSERT INTO ledger(player_id, delta, reason, balance_after, created_at) SELECT id, :coins::bigint, 'sync', coins, 1710072000::bigint FROM changed RETURNING balance_after;
SQL
host=$(sed -n 2p "$work/cluster.state")
rows() { psql -At "$(db_url bench)" -c "SELECT count(*) FROM ledger WHERE reason = 'sync'"; }
echo "SUMMARY machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; $players players"
for c in $clients; do
  before=$(rows)
  wal0=$(psql -At "$cluster_url" -c "SELECT wal_sync FROM pg_stat_wal")
  out=$("$pgbin/pgbench" -n -M prepared -h "$host" -p 5432 -U postgres -c "$c" -j "$jobs" -T "$duration" \
    -D players="$players" -f "$work/sync.sql" bench 2>&1)
  wal1=$(psql -At "$cluster_url" -c "SELECT wal_sync FROM pg_stat_wal")
  after=$(rows)
  tps=$(sed -n 's/^tps = \([0-9.]*\).*/\1/p' <<<"$out" | head -n 1)
  latency=$(sed -n 's/^latency average = \(.*\)$/\1/p' <<<"$out")
  echo "SUMMARY pgbench, $c clients, $jobs threads: $tps syncs/s, latency average $latency," \
    "ledger rows added $((after - before)), WAL flushes $((wal1 - wal0)) ($(python3 -c "print('%.1f' % (($after - $before) / max($wal1 - $wal0, 1)))") commits each)"
done
echo "SUMMARY load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
