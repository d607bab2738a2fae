#!/usr/bin/env bash
# Coin-sync throughput and p99 of 1, 2 and 4 zorvane-server processes on one
# PostgreSQL against one process on SQLite: the same wrk load (sync.lua, random
# players, keep-alive, every answer durable) in the same run, for each player
# count. Loopback only; a throwaway cluster (tests/server/postgres_cluster.sh)
# with fsync and synchronous_commit on, as in production. Stops only what it started.
#
#   bench/server/postgres.sh [BUILD_DIR]      (default: build)
# Environment: DURATION (10s), CONNECTIONS (64, shared by the processes),
#              THREADS (2 wrk threads in all), PLAYER_COUNTS ("1000 1000000"),
#              PROCESSES ("1 2 4"), POOL (16 connections per process), IO_THREADS (4 per process).
#
# Several processes each listen on a port of their own; the load is split
# evenly: one wrk per process with CONNECTIONS/N connections. Throughput is the
# sum, p99 the worst of the processes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
server_bin=$build/bin/zorvane-server
duration=${DURATION:-10s}
connections=${CONNECTIONS:-64}
threads=${THREADS:-2}
player_counts=${PLAYER_COUNTS:-1000 1000000}
processes=${PROCESSES:-1 2 4}
pool=${POOL:-16}
io_threads=${IO_THREADS:-4}
cluster=$root/tests/server/postgres_cluster.sh

for tool in wrk python3 psql; do
  command -v "$tool" >/dev/null || { echo "postgres.sh: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
[ -x "$server_bin" ] || { echo "postgres.sh: build zorvane-server first ($server_bin)" >&2; exit 1; }

work=$(mktemp -d /tmp/zorvane-pgbench.XXXXXX)
pids=()
stop_servers() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
cleanup() {
  stop_servers
  "$cluster" stop "$work/cluster.state" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
export no_proxy='*' NO_PROXY='*'

cat > "$work/server.toml" <<TOML
log_requests = false
io_threads = $io_threads
database_pool_size = $pool
[limits]
enabled = false
TOML

# Starts N servers on DATABASE; their base URLs in $work/bases.
start_servers() {
  local n=$1 database=$2
  : > "$work/bases"
  for i in $(seq "$n"); do
    "$server_bin" serve --listen 127.0.0.1:0 --database "$database" --config "$work/server.toml" \
      > "$work/server-$i.out" 2> "$work/server-$i.log" &
    pids+=($!)
  done
  for i in $(seq "$n"); do
    for _ in $(seq 300); do
      grep -q '^listening on ' "$work/server-$i.out" 2>/dev/null && break
      sleep 0.1
    done
    local base
    base=$(sed -n 's/^listening on //p' "$work/server-$i.out")
    [ -n "$base" ] || { echo "postgres.sh: server $i did not start" >&2; cat "$work/server-$i.log" >&2; exit 1; }
    echo "$base" >> "$work/bases"
  done
}

# One wrk per server at once; prints "rps p99 non200 errors".
load() {
  local players=$1 n
  n=$(wc -l < "$work/bases")
  local c=$((connections / n)) t=$((threads / n))
  [ "$t" -ge 1 ] || t=1
  local i=0 wrks=()
  while read -r base; do
    i=$((i + 1))
    ZORVANE_BENCH_PLAYERS=$players wrk -t"$t" -c"$c" -d"$duration" --latency -s "$here/sync.lua" \
      "$base/zorvane2/NewDesign/SyncCoin.php" > "$work/wrk-$i.txt" 2>&1 &
    wrks+=($!)
  done < "$work/bases"
  for pid in "${wrks[@]}"; do wait "$pid"; done
  cat "$work"/wrk-*.txt | grep '^RESULT' | python3 -c '
import re, sys
rps = p99 = bad = errors = 0
for line in sys.stdin:
    v = dict(re.findall(r"(\w+)=([0-9.]+)", line))
    rps += float(v["requests_per_second"]); p99 = max(p99, float(v["p99_ms"]))
    bad += int(v["non200"]); errors += int(v["socket_errors"])
print("%.0f %.2f %d %d" % (rps, p99, bad, errors))'
  rm -f "$work"/wrk-*.txt
}

"$cluster" start "$work/cluster.state" shared_buffers=1GB max_wal_size=8GB checkpoint_timeout=30min >/dev/null
cluster_url=$(sed -n 1p "$work/cluster.state")
db_url() { sed "s|:///postgres?|:///$1?|" <<<"$cluster_url"; }

# The header and the content rows of a fresh database, for seed.py.
psql -q "$cluster_url" -c "CREATE DATABASE bench_empty" >/dev/null
"$server_bin" admin export --database "$(db_url bench_empty)" > "$work/empty.export" 2>/dev/null
echo "SUMMARY machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
for players in $player_counts; do
  echo "== $players players: seeding both stores"
  python3 "$here/seed.py" "$players" "$work/empty.export" > "$work/seed.export"
  "$server_bin" admin import --database "sqlite:$work/bench-$players.db" < "$work/seed.export" >/dev/null
  psql -q "$cluster_url" -c "CREATE DATABASE bench_$players" >/dev/null
  "$server_bin" admin import --database "$(db_url "bench_$players")" < "$work/seed.export" >/dev/null
  psql -q "$(db_url "bench_$players")" -c "VACUUM ANALYZE" >/dev/null

  start_servers 1 "sqlite:$work/bench-$players.db"
  read -r rps p99 bad errors < <(load "$players")
  stop_servers
  echo "SUMMARY $players players, sqlite, 1 process: $rps syncs/s, p99 $p99 ms, non-200 $bad, socket errors $errors"
  "$server_bin" admin check --database "sqlite:$work/bench-$players.db" | sed 's/^/  /'
  for n in $processes; do
    start_servers "$n" "$(db_url "bench_$players")"
    # What PostgreSQL's own group commit did: commits per WAL flush to disk.
    before=$(psql -At "$cluster_url" -c "SELECT (SELECT wal_sync FROM pg_stat_wal), (SELECT sum(xact_commit) FROM pg_stat_database)")
    read -r rps p99 bad errors < <(load "$players")
    after=$(psql -At "$cluster_url" -c "SELECT (SELECT wal_sync FROM pg_stat_wal), (SELECT sum(xact_commit) FROM pg_stat_database)")
    stop_servers
    wal=$(python3 -c "b='$before'.split('|'); a='$after'.split('|'); s=int(a[0])-int(b[0]); c=int(a[1])-int(b[1]); print('%d WAL flushes for %d commits (%.1f commits per flush)' % (s, c, c / max(s, 1)))")
    echo "SUMMARY $players players, postgresql, $n processes: $rps syncs/s, p99 $p99 ms, non-200 $bad, socket errors $errors; $wal"
  done
  "$server_bin" admin check --database "$(db_url "bench_$players")" | sed 's/^/  /'
  rm -f "$work/seed.export" "$work/bench-$players.db"*
done
echo "SUMMARY load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
