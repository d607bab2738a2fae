#!/usr/bin/env bash
# How many concurrent players the bed's cluster serves with a p99 under 50 ms:
# three zorvane-server hosts on PostgreSQL (a primary with a synchronous
# standby, bench/cluster/bed.sh) behind nginx, simulated players playing the
# app's request pattern (zorvane_players --mode play) from the load host in
# rising numbers, each count on fresh devices. Run as root; everything is torn
# down on exit.
#
#   bench/cluster/capacity.sh
# Environment: BUILD (build), COUNTS ("2000 5000 10000 20000"), DURATION (60),
#   WARMUP (20), GOAL_MS (50), LOAD_PROCESSES (4).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD:-$root/build}
server_bin=$build/bin/zorvane-server
players_bin=$build/bin/zorvane_players
counts=${COUNTS:-2000 5000 10000 20000}
duration=${DURATION:-60}
warmup=${WARMUP:-20}
goal=${GOAL_MS:-50}
[ "$(id -u)" -eq 0 ] || { echo "cluster/capacity.sh: needs root (network namespaces)"; exit 77; }
ulimit -n "$(ulimit -Hn)"

bed=zk$(printf '%04x' $((RANDOM ^ $$ & 0xffff)))
work=$(mktemp -d /tmp/zorvane-bedcap.XXXXXX)
chmod 0755 "$work"
. "$here/bed.sh"
. "$root/bench/players/players.sh"
trap 'tear_down; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

say "building the bed ($bed)"
build_bed
# More source addresses on the load host: one address pair has about 28,000 ports.
for i in $(seq 0 49); do ip -n "$(ns load)" addr add "$subnet.$((100 + i))/24" dev eth0; done
export PLAYERS_WRAP="ip netns exec $(ns load)"
cpu_of_host() {  # CPU ticks of every process in HOST's namespace
  local pid total=0
  for pid in $(ip netns pids "$(ns "$1")"); do
    [ -r "/proc/$pid/stat" ] && total=$((total + $(sed 's/^.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}')))
  done
  echo "$total"
}
hz=$(getconf CLK_TCK)
say "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
best=0
primary=$(leader)
for count in $counts; do
  declare -A before=()
  for host in "${all_hosts[@]}"; do before[$host]=$(cpu_of_host "$host"); done
  commits0=$(psql_primary -c "SELECT xact_commit FROM pg_stat_database WHERE datname = 'zorvane'")
  fsync_probe "$work" "$((duration - 5))" > "$work/fsync" &
  probe=$!
  run_players "${LOAD_PROCESSES:-4}" "$count" --host "${address[lb]}" --port 80 --mode play \
    --seconds "$duration" --warmup "$warmup" --threads 2 --source "$subnet.100" --sources 50 --timeout 30 > "$work/result"
  commits1=$(psql_primary -c "SELECT xact_commit FROM pg_stat_database WHERE datname = 'zorvane'")
  cpu=""
  for host in db1 db2 db3 srv1 srv2 srv3 lb; do
    cpu+="$host $(python3 -c "print('%.2f' % (($(cpu_of_host "$host") - ${before[$host]}) / $hz / $duration))"), "
  done
  result=$(grep '^RESULT' "$work/result")
  p99=$(sed 's/.*p99_ms=\([0-9.]*\).*/\1/' <<<"$result")
  echo "SUMMARY $count players: $(sed 's/.*\(per_second=[^ ]*\).*\(p50_ms=[^ ]*\) \(p99_ms=[^ ]*\).*\(statuses=.*\)/\1 \2 \3 \4/' <<<"$result")"
  echo "  primary $primary: $(( (commits1 - commits0) / duration )) commits/s; CPU in cores: ${cpu%, }; load average $(cut -d' ' -f1 /proc/loadavg)"
  wait "$probe" || true
  echo "  disk meanwhile (the same disk holds all three database hosts): $(cat "$work/fsync")"
  grep '^SLOWEST' "$work/result" | sed 's/^SLOWEST /  slowest: /'
  for host in lb srv1 load; do
    echo "  $host TCP: $(in_host "$host" nstat -az TcpExtListenOverflows TcpExtListenDrops TcpRetransSegs TcpExtTCPTimeouts 2>/dev/null | awk 'NR > 1 {printf "%s %s ", $1, $2}')"
  done
  if python3 -c "import sys; sys.exit(0 if float('$p99') < $goal else 1)"; then best=$count; else break; fi
done
in_host srv1 "$server_bin" admin check --database "$(database_url)" | tail -n 1 | sed 's/^/  /'
echo "SUMMARY three server hosts on PostgreSQL (synchronous standby): $best concurrent players with p99 under $goal ms"
