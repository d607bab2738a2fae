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
#              PROCESSES ("1 2 4"), POOL (database_pool_size of each process; 16),
#              IO_THREADS (4 per process),
#              LIMITS (off; "on": the fraud controls count every sync, as for a
#              public client: the ceiling and the sync rate so high that none is
#              refused, loopback not exempt),
#              PG_SETTINGS (extra cluster settings, "name=value ..."; the defaults below
#              are the ones docs/deploy.md recommends).
#
# Several processes each listen on a port of their own; the load is split
# evenly: one wrk per process with CONNECTIONS/N connections, each wrk with a
# random sequence of its own. Throughput is the sum, p99 the worst of the
# processes.
#
# Each PostgreSQL case also says what bounded it: the share of the run the WAL
# spent in fdatasync and the syncs each flush carried (pg_stat_wal with
# track_wal_io_timing), the syncs each commit carried (several when the
# servers commit waiting syncs together) and the rollbacks (a batch that met
# another transaction's row, run again sync by sync), the CPU of the PostgreSQL backends, the servers and the
# whole machine (from /proc, in cores), and where the backends were when sampled
# (pg_stat_activity.wait_event, about 100 samples).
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
pool=${POOL:-}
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

# Connections per process: POOL, or 16. The syncs run on connections each I/O
# thread drives itself (16 / IO_THREADS of them), so 16 gives each of the 4 I/O
# threads one connection per wrk connection it serves and no sync waits in the
# server for a connection; 64 connections in all is also where pgbench.sh
# finds the database's own best.
pool_for() {
  if [ -n "$pool" ]; then echo "$pool"; return; fi
  echo 16
}

# Starts N servers on DATABASE; their base URLs in $work/bases.
start_servers() {
  local n=$1 database=$2
  cat > "$work/server.toml" <<TOML
log_requests = false
io_threads = $io_threads
database_pool_size = $(pool_for "$n")
TOML
  if [ "${LIMITS:-off}" = on ]; then
    cat >> "$work/server.toml" <<TOML
[limits]
enabled = true
exempt_loopback = false
daily_coin_ceiling = 1000000000000
player_syncs_per_minute = 1000000000
TOML
  else
    printf '[limits]\nenabled = false\n' >> "$work/server.toml"
  fi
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
    ZORVANE_BENCH_SEED=$i ZORVANE_BENCH_PLAYERS=$players wrk -t"$t" -c"$c" -d"$duration" --latency -s "$here/sync.lua" \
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

# CPU ticks of every process in $@ (and of their threads), one "pid ticks" a line.
cpu_ticks() {
  local pid
  for pid in "$@"; do
    [ -r "/proc/$pid/stat" ] || continue
    # Fields after the command name: 12 and 13 are utime and stime.
    echo "$pid $(sed 's/^.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}')"
  done
}
# Busy CPU ticks of the whole machine, as one "pid ticks" line for cores_used.
machine_ticks() {
  awk '/^cpu / {print "all", $2 + $3 + $4 + $7 + $8}' /proc/stat
}
# The backends and helpers of the cluster: the postmaster's children.
cluster_pids() {
  local postmaster
  postmaster=$(head -n 1 "$(sed -n 2p "$work/cluster.state")/data/postmaster.pid")
  pgrep -P "$postmaster" || true
}
# Cores used between two cpu_ticks snapshots over SECONDS.
cores_used() {
  python3 - "$1" "$2" "$3" <<'PY'
import os, sys
def read(path):
    return {p: int(t) for p, t in (l.split() for l in open(path) if l.strip())}
before, after = read(sys.argv[1]), read(sys.argv[2])
ticks = sum(t - before.get(p, 0) for p, t in after.items())
print("%.1f" % (ticks / os.sysconf("SC_CLK_TCK") / float(sys.argv[3])))
PY
}

. "$here/pg_common.sh"
start_bench_cluster
echo "SUMMARY machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
for players in $player_counts; do
  echo "== $players players: seeding both stores"
  seed_export "$players"
  "$server_bin" admin import --database "sqlite:$work/bench-$players.db" < "$work/seed.export" >/dev/null
  import_seed "bench_$players"

  start_servers 1 "sqlite:$work/bench-$players.db"
  read -r rps p99 bad errors < <(load "$players")
  stop_servers
  echo "SUMMARY $players players, sqlite, 1 process: $rps syncs/s, p99 $p99 ms, non-200 $bad, socket errors $errors"
  "$server_bin" admin check --database "sqlite:$work/bench-$players.db" | sed 's/^/  /'
  for n in $processes; do
    start_servers "$n" "$(db_url "bench_$players")"
    load "$players" > "$work/result" &
    loader=$!
    # Measured over the middle of the run, when every connection is busy.
    sleep 1
    wal_counters() {
      psql -At "$cluster_url" -c "SELECT wal_sync, wal_sync_time, xact_commit, xact_rollback FROM pg_stat_wal,
        pg_stat_database WHERE datname = 'bench_$players'"
    }
    cpu_ticks $(cluster_pids) > "$work/pg.0"; cpu_ticks "${pids[@]}" > "$work/srv.0"
    machine_ticks > "$work/all.0"
    wal0=$(wal_counters)
    started=$(date +%s.%N)
    # One session samples where the busy backends are, every 50 ms.
    for _ in $(seq 400); do
      echo "SELECT coalesce(wait_event_type || ':' || wait_event, 'running') FROM pg_stat_activity
        WHERE backend_type = 'client backend' AND datname = 'bench_$players' AND state = 'active'
        UNION ALL SELECT 'sample'; SELECT pg_sleep(0.05);"
    done | psql -qAt "$cluster_url" 2>/dev/null | grep -v '^$' > "$work/waits" &
    sampler=$!
    sleep $(( ${duration%s} > 4 ? ${duration%s} - 3 : 1 ))
    cpu_ticks $(cluster_pids) > "$work/pg.1"; cpu_ticks "${pids[@]}" > "$work/srv.1"
    machine_ticks > "$work/all.1"
    wal1=$(wal_counters)
    seconds=$(python3 -c "import time; print(time.time() - $started)")
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    wait "$loader"
    read -r rps p99 bad errors < "$work/result"
    stop_servers
    wal=$(python3 -c "
(f0, t0, c0, r0), (f1, t1, c1, r1) = (map(float, w.split('|')) for w in ('$wal0', '$wal1'))
flushes, ms, seconds, commits, rollbacks = f1 - f0, t1 - t0, $seconds, c1 - c0, r1 - r0
print('%.0f WAL flushes/s, %.1f syncs per flush, fdatasync busy %.0f%% of the time (%.2f ms each); '
      '%.0f commits/s, %.1f syncs per commit, %.0f rollbacks/s' % (
    flushes / seconds, $rps * seconds / max(flushes, 1), ms / 10 / seconds, ms / max(flushes, 1),
    commits / seconds, $rps * seconds / max(commits, 1), rollbacks / seconds))")
    cpu="CPU in cores: backends $(cores_used "$work/pg.0" "$work/pg.1" "$seconds"), servers $(cores_used "$work/srv.0" "$work/srv.1" "$seconds"), the whole machine (other work included) $(cores_used "$work/all.0" "$work/all.1" "$seconds") of $(nproc)"
    samples=$(grep -c '^sample$' "$work/waits" || true)
    waits=$(grep -v '^sample$' "$work/waits" | sort | uniq -c | sort -rn | head -n 5 |
      awk -v n="$samples" '{printf "%s%s %.1f", sep, $2, $1 / n; sep = ", "}')
    echo "SUMMARY $players players, postgresql, $n processes of $(pool_for "$n") connections: $rps syncs/s, p99 $p99 ms, non-200 $bad, socket errors $errors"
    echo "  $wal; $cpu; busy backends by wait (average of $samples samples): $waits"
  done
  "$server_bin" admin check --database "$(db_url "bench_$players")" | sed 's/^/  /'
  rm -f "$work/seed.export" "$work/bench-$players.db"*
done
echo "SUMMARY load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
