#!/usr/bin/env bash
# Coin-sync throughput and p99 of zorvane-server on SQLite as the players grow:
# each player count on a fresh database of its own, in the same run, against
# nginx answering a fixed body on the same path. Every answer is durable; the
# ledger is checked after each count. Loopback only; stops only the processes
# it started.
#
#   bench/server/scale.sh [BUILD_DIR]      (default: build)
# Environment: PLAYERS ("1000 10000 1000000": the first is the one the others
#              are compared with), DURATION (10s), CONNECTIONS (64), THREADS (2),
#              REPEAT (1: on a busy machine, alternate the counts and nginx this
#              many times; the summary gives the medians),
#              SEED_CACHE (empty; a folder: created databases are kept there and
#              copied on later runs, which spares most of a minute per million
#              players; empty it after a schema change).
#
# The players are created straight in the store (zorvane_server_seed_players),
# as CreateProfile.php creates them; a million through HTTP would take longer
# than the measurement. Syncs are one coin each, with the server's default
# fraud controls (loopback is exempt from the rate limits; the daily ceiling
# and its count in the player's row still apply), so no player nears the
# ceiling. Syncs pick players uniformly at random: with a million players
# nearly every sync touches a page no other sync of its group touches.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
server_bin=$build/bin/zorvane-server
seed_bin=$build/bin/zorvane_server_seed_players
players=${PLAYERS:-1000 10000 1000000}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-64}
threads=${THREADS:-2}
repeat=${REPEAT:-1}
seed_cache=${SEED_CACHE:-}
. "$here/common.sh"

for tool in wrk nginx curl python3; do
  command -v "$tool" >/dev/null || { echo "scale.sh: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
for bin in "$server_bin" "$seed_bin"; do
  [ -x "$bin" ] || { echo "scale.sh: build $(basename "$bin") first ($bin)" >&2; exit 1; }
done

work_folder scale

echo "log_requests = true" > "$work/server.toml"

# A database of COUNT players at PATH, from the cache when it has one.
prepare() {
  local count=$1 db=$2
  rm -f "$db" "$db-wal" "$db-shm"
  if [ -n "$seed_cache" ] && [ -f "$seed_cache/players-$count.db" ]; then
    cp "$seed_cache/players-$count.db" "$db"
    return
  fi
  local start
  start=$(date +%s.%N)
  "$seed_bin" "$db" "$count"
  echo "created $count players in $(python3 -c "print('%.1f s' % ($(date +%s.%N) - $start))")"
  if [ -n "$seed_cache" ]; then
    mkdir -p "$seed_cache"
    cp "$db" "$seed_cache/players-$count.db"
  fi
}

run_server() {
  local count=$1 round=$2 db=$work/bench.db
  prepare "$count" "$db"
  echo "database with $count players: $(du -m "$db" | cut -f1) MB"
  "$server_bin" serve --listen 127.0.0.1:0 --database "sqlite:$db" --config "$work/server.toml" \
    > "$work/server.out" 2> "$work/server.log" &
  server_pid=$!
  local base=""
  for _ in $(seq 100); do
    base=$(sed -n 's/^listening on //p' "$work/server.out" 2>/dev/null)
    [ -n "$base" ] && break
    sleep 0.1
  done
  [ -n "$base" ] || { echo "scale.sh: the server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
  echo "zorvane-server, $count players, run $round: wrk -t$threads -c$connections -d$duration (one-coin syncs, random players)"
  ZORVANE_BENCH_PLAYERS=$count ZORVANE_BENCH_COINS=1 wrk -t"$threads" -c"$connections" -d"$duration" --latency \
    -s "$here/sync.lua" "$base/zorvane2/NewDesign/SyncCoin.php" | tee "$work/zorvane-$count-$round.txt"
  local_curl "$base/metrics" | grep -E '^zorvane_store_(commits|writes)_total' || true
  kill -TERM "$server_pid"; wait "$server_pid" || true; server_pid=""
  "$server_bin" admin check --database "sqlite:$db" | tee "$work/check-$count-$round.txt" || true
  echo "database after the run: $(du -m "$db" | cut -f1) MB"
  rm -f "$db" "$db-wal" "$db-shm"
}

load_before=$(load)
for round in $(seq "$repeat"); do
  for count in $players; do
    run_server "$count" "$round"
  done
  run_nginx "nginx, run $round" 1000 "$work/nginx-$round.txt"
done

echo
echo "SUMMARY machine: $(nproc) cores, load average $load_before at the start, $(load) at the end"
python3 - "$work" "$repeat" $players <<'PY'
import re, statistics, sys
work, repeat, counts = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
def fig(path):
    line = next(l for l in open(path) if l.startswith("RESULT"))
    return {k: float(v) for k, v in re.findall(r"(\w+)=([0-9.]+)", line)}
def med(name, key):
    return statistics.median(fig(f"{work}/{name}-{r}.txt")[key] for r in range(1, repeat + 1))
nginx = med("nginx", "requests_per_second")
print("SUMMARY nginx ceiling: %.0f/s, p99 %.3f ms" % (nginx, med("nginx", "p99_ms")))
first = None
for count in counts:
    name = f"zorvane-{count}"
    rate, p99 = med(name, "requests_per_second"), med(name, "p99_ms")
    bad = sum(fig(f"{work}/{name}-{r}.txt")["non200"] for r in range(1, repeat + 1))
    checks = all("ledger check passed" in open(f"{work}/check-{count}-{r}.txt").read() for r in range(1, repeat + 1))
    first = first or rate
    print("SUMMARY %s players: %.0f/s, p99 %.3f ms, %.2f of nginx, %.2f of %s players, non-200 %d, admin check %s" % (
        count, rate, p99, rate / nginx, rate / first, counts[0], bad, "passed" if checks else "FAILED"))
if repeat > 1:
    print("SUMMARY (medians of %d alternating runs)" % repeat)
PY
