#!/usr/bin/env bash
# Coin-sync throughput and p99 of zorvane-server with every answer durable,
# with the fraud controls off and on, against nginx answering a fixed body on
# the same path (the ceiling of HTTP on this machine). Loopback only; stops
# only the processes it started.
#
#   bench/server/run.sh [BUILD_DIR]      (default: build)
# Environment: DURATION (10s), CONNECTIONS (64), THREADS (2), PLAYERS (1000),
#              LOG_REQUESTS (true: the request log goes to a file as in production),
#              IO_THREADS (empty: the server's default, one per core),
#              LIMITS (both: a run with the controls off, then one with them on;
#              off or on for one run), REPEAT (1: on a busy machine, alternate
#              the runs this many times; the summary gives the medians).
#
# Honest syncs: one coin each, so no player comes near the daily ceiling in
# the run. With the controls on, loopback is not exempt and every sync goes
# through the per-player rate limit (raised, as is the one on profile
# creations: a thousand bench players from one address sync
# far faster than real ones) and the ceiling's count in the player's row;
# with them off, the server does neither.
#
# The two runs are fair to each other: both on keep-alive connections, both
# with one worker per core by default (nginx "auto", the server's I/O
# threads). nginx keeps no access log; turning one on (buffered) does not
# change its figure here, which is bound by wrk's two threads. Other load on
# the machine moves both figures: the load average is printed with them.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
server_bin=$build/bin/zorvane-server
duration=${DURATION:-10s}
connections=${CONNECTIONS:-64}
threads=${THREADS:-2}
players=${PLAYERS:-1000}
log_requests=${LOG_REQUESTS:-true}
io_threads=${IO_THREADS:-}
. "$here/common.sh"

for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
[ -x "$server_bin" ] || { echo "run.sh: build zorvane-server first ($server_bin)" >&2; exit 1; }

work_folder bench

# --- zorvane-server on a fresh database, once per setting of the controls
run_server() {
  local label=$1 enabled=$2 round=$3
  rm -f "$work"/bench.db*
  cat > "$work/server.toml" <<TOML
log_requests = $log_requests
TOML
  [ -n "$io_threads" ] && echo "io_threads = $io_threads" >> "$work/server.toml"
  cat >> "$work/server.toml" <<TOML
[limits]
enabled = $enabled
exempt_loopback = false
player_syncs_per_minute = 100000000
profiles_per_address_per_hour = 100000000
TOML
  "$server_bin" serve --listen 127.0.0.1:0 --database "sqlite:$work/bench.db" --config "$work/server.toml" \
    > "$work/server.out" 2> "$work/server.log" &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q '^listening on ' "$work/server.out" 2>/dev/null && break
    sleep 0.1
  done
  base=$(sed -n 's/^listening on //p' "$work/server.out")
  [ -n "$base" ] || { echo "run.sh: the server did not start" >&2; cat "$work/server.log" >&2; exit 1; }

  echo "creating $players players"
  seq "$players" | xargs -P 16 -I{} curl --noproxy '*' -s -o /dev/null \
    -d "Email=bench-device-{}" "$base/zorvane2/NewDesign/CreateProfile.php"

  echo "zorvane-server, controls $label: wrk -t$threads -c$connections -d$duration (one-coin syncs, random players)"
  ZORVANE_BENCH_PLAYERS=$players ZORVANE_BENCH_COINS=1 wrk -t"$threads" -c"$connections" -d"$duration" --latency \
    -s "$here/sync.lua" "$base/zorvane2/NewDesign/SyncCoin.php" | tee "$work/zorvane-$label-$round.txt"
  local_curl "$base/metrics" | grep -E '^zorvane_(store_(commits|writes)_total|limit_refusals_total)' || true
  kill -TERM "$server_pid"; wait "$server_pid" || true; server_pid=""
  "$server_bin" admin check --database "sqlite:$work/bench.db"
}

load_before=$(load)
case "${LIMITS:-both}" in
  both) runs="off on" ;;
  on|off) runs=$LIMITS ;;
  *) echo "run.sh: LIMITS must be both, on or off" >&2; exit 1 ;;
esac
repeat=${REPEAT:-1}
for round in $(seq "$repeat"); do
  for label in $runs; do
    if [ "$label" = on ]; then run_server on true "$round"; else run_server off false "$round"; fi
  done
done

# --- nginx, fixed body, same path
run_nginx nginx "$players" "$work/nginx.txt"

n=$(grep '^RESULT' "$work/nginx.txt")
nr=$(sed -n 's/.*requests_per_second=\([0-9]*\).*/\1/p' <<<"$n")
echo
echo "SUMMARY machine: $(nproc) cores, load average $load_before at the start, $(load) at the end"
for label in $runs; do
  for round in $(seq "$repeat"); do
    z=$(grep '^RESULT' "$work/zorvane-$label-$round.txt")
    zr=$(sed -n 's/.*requests_per_second=\([0-9]*\).*/\1/p' <<<"$z")
    echo "SUMMARY zorvane-server, controls $label, run $round: $z"
    python3 -c "print('SUMMARY ratio, controls $label, run $round: %.2f of nginx throughput' % ($zr / $nr))"
  done
done
echo "SUMMARY nginx ceiling:  $n"
if [ "$runs" = "off on" ]; then
  python3 - "$work" "$repeat" <<'PY'
import re, statistics, sys
work, repeat = sys.argv[1], int(sys.argv[2])
def fig(path):
    line = next(l for l in open(path) if l.startswith("RESULT"))
    return {k: float(v) for k, v in re.findall(r"(\w+)=([0-9.]+)", line)}
def median(label, key):
    return statistics.median(fig(f"{work}/zorvane-{label}-{r}.txt")[key] for r in range(1, repeat + 1))
off_r, on_r = median("off", "requests_per_second"), median("on", "requests_per_second")
off_p, on_p = median("off", "p99_ms"), median("on", "p99_ms")
print("SUMMARY medians of %d: controls off %.0f/s p99 %.3f ms, controls on %.0f/s p99 %.3f ms" % (
    repeat, off_r, off_p, on_r, on_p))
print("SUMMARY controls on vs off: throughput %+.1f %%, p99 %+.1f %%" % (
    100 * (on_r / off_r - 1), 100 * (on_p / off_p - 1)))
PY
fi
