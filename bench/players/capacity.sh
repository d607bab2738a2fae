#!/usr/bin/env bash
# How many concurrent players one zorvane-server process on SQLite serves with
# a p99 under 50 ms: simulated players (zorvane_players --mode play: the app's
# start-up burst, then its activities at a person's pace) in rising numbers
# against one process on loopback, each count on fresh devices. Prints one
# SUMMARY line per count with the request rate, p99 and the CPU the server and
# the players used, and the largest count that kept p99 under the goal.
# The cluster's figure comes from bench/cluster/capacity.sh.
#
#   bench/players/capacity.sh [BUILD_DIR]        (default: build)
# Environment: COUNTS ("2000 5000 10000 20000 40000"), DURATION (60 s a count),
#   WARMUP (20 s left out of the figures: the players' first start-ups),
#   GOAL_MS (50), IO_THREADS (4), LOAD_PROCESSES (players' processes, 4),
#   DB_DIR (where the database lives; /dev/shm takes the disk's flush out of
#   the figures, to see what else bounds the process: not a durable set-up).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
server_bin=$build/bin/zorvane-server
players_bin=$build/bin/zorvane_players
counts=${COUNTS:-2000 5000 10000 20000 40000}
duration=${DURATION:-60}
warmup=${WARMUP:-20}
goal=${GOAL_MS:-50}
for binary in "$server_bin" "$players_bin"; do
  [ -x "$binary" ] || { echo "capacity.sh: build $binary first" >&2; exit 1; }
done
# Every player holds a connection or a few: far more than the usual 1024 files.
ulimit -n "$(ulimit -Hn)"

load_processes=${LOAD_PROCESSES:-4}
. "$here/players.sh"

work=$(mktemp -d "${DB_DIR:-/tmp}/zorvane-capacity.XXXXXX")
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The turns of a day are the defaults; the fraud controls are off, since every
# simulated device comes from one address (their per-address limits would refuse
# the profile creations, not measure the server).
cat > "$work/server.toml" <<TOML
log_requests = false
io_threads = ${IO_THREADS:-4}
[limits]
enabled = false
TOML
"$server_bin" serve --listen 127.0.0.1:0 --database "sqlite:$work/capacity.db" --config "$work/server.toml" \
  > "$work/server.out" 2> "$work/server.log" &
server_pid=$!
for _ in $(seq 100); do grep -q '^listening on ' "$work/server.out" && break; sleep 0.1; done
port=$(sed -n 's/^listening on http:\/\/127.0.0.1://p' "$work/server.out")
[ -n "$port" ] || { echo "capacity.sh: the server did not start" >&2; cat "$work/server.log" >&2; exit 1; }

# The store's counters from /metrics: "commits writes log_syncs".
store_counters() {
  curl --noproxy '*' -s "http://127.0.0.1:$port/metrics" | awk '
    /^zorvane_store_commits_total/ {c = $2} /^zorvane_store_writes_total/ {w = $2} /^zorvane_store_log_syncs_total/ {s = $2}
    END {print c + 0, w + 0, s + 0}'
}
ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
hz=$(getconf CLK_TCK)
echo "SUMMARY machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
best=0
for count in $counts; do
  server0=$(ticks "$server_pid")
  read -r commits0 writes0 syncs0 < <(store_counters)
  self0=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  fsync_probe "$work" "$((duration - 5))" > "$work/fsync" &
  probe=$!
  run_players "$load_processes" "$count" --host 127.0.0.1 --port "$port" --mode play \
    --seconds "$duration" --warmup "$warmup" --threads 2 --source 127.0.0.1 --sources 50 --timeout 30 > "$work/result"
  server1=$(ticks "$server_pid")
  read -r commits1 writes1 syncs1 < <(store_counters)
  self1=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  result=$(grep '^RESULT' "$work/result")
  p99=$(sed 's/.*p99_ms=\([0-9.]*\).*/\1/' <<<"$result")
  rate=$(sed 's/.*per_second=\([0-9]*\).*/\1/' <<<"$result")
  server_cores=$(python3 -c "print('%.2f' % (($server1 - $server0) / $hz / $duration))")
  player_cores=$(python3 -c "print('%.2f' % (($self1 - $self0) / $hz / $duration))")
  echo "SUMMARY $count players: $rate requests/s, p99 $p99 ms; $(sed 's/.*\(p50_ms=[^ ]*\).*\(sessions=.*\)/\1 \2/' <<<"$result");" \
    "CPU in cores: server $server_cores, players $player_cores; load average $(cut -d' ' -f1 /proc/loadavg)"
  wait "$probe" || true
  echo "  disk meanwhile: $(cat "$work/fsync")"
  echo "  store: $(( (writes1 - writes0) / duration )) writes/s in $(( (commits1 - commits0) / duration )) commits/s," \
    "$(( (syncs1 - syncs0) / duration )) log syncs/s"
  grep '^SLOWEST' "$work/result" | sed 's/^SLOWEST /  slowest: /'
  if python3 -c "import sys; sys.exit(0 if float('$p99') < $goal else 1)"; then
    best=$count
  else
    break
  fi
done
"$server_bin" admin check --database "sqlite:$work/capacity.db" | tail -n 1 | sed 's/^/  /'
echo "SUMMARY one process on SQLite: $best concurrent players with p99 under $goal ms"
