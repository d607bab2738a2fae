#!/usr/bin/env bash
# Faults under load on a bed of hosts on this machine (run as root): three
# database hosts (etcd, Patroni, PostgreSQL with a synchronous standby), three
# zorvane-server hosts reaching the primary through one multi-host URL, an
# nginx balancer and a load host, each a network namespace on one bridge.
# For each scenario a fresh bed is built, a few hundred simulated players sync
# at random through the balancer, the fault is made, and afterwards every
# acknowledged sync must be on the primary, no sync applied twice and
# `admin check` must pass. Everything is torn down on exit, also on failure.
#
#   bench/cluster/run.sh [SCENARIO...]        (default: all of them)
#     primary-kill       kill -9 of the primary's postmaster
#     primary-host-kill  the primary's host gone: etcd, Patroni, PostgreSQL killed, link down
#     primary-partition  the primary cut off from every other host
#     server-kill        one server host gone (process killed, link down)
#     server-partition   one server host cut off from the database hosts
#     db-delay           20 ms +- 5 ms on every database host's link, no fault
# Environment: BUILD (build folder, default build), PLAYERS (300), BEFORE
#   (seconds of load before the fault, 10), AFTER (seconds after it, 25),
#   THINK ("0.2 1.0": a player's pause between syncs, seconds), DELAY ("20 5").
# Exit status: 0 when every scenario kept every acknowledged sync exactly once,
# admin check passed and the service answered again; 77 when not root.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD:-$root/build}
server_bin=$build/bin/zorvane-server
players_bin=$build/bin/zorvane_players
players=${PLAYERS:-300}
before=${BEFORE:-10}
after=${AFTER:-25}
read -r think_min think_max <<<"${THINK:-0.2 1.0}"
read -r delay_ms delay_jitter <<<"${DELAY:-20 5}"
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(primary-kill primary-host-kill primary-partition server-kill server-partition db-delay)

if [ "$(id -u)" -ne 0 ]; then
  echo "cluster/run.sh: needs root (network namespaces); skipped"
  exit 77
fi
for tool in etcd patroni nft vde_switch wirefilter nginx psql curl python3; do
  command -v "$tool" >/dev/null || { echo "cluster/run.sh: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
for binary in "$server_bin" "$players_bin"; do
  [ -x "$binary" ] || { echo "cluster/run.sh: build $binary first" >&2; exit 1; }
done

bed=zc$(printf '%04x' $((RANDOM ^ $$ & 0xffff)))
base=$(mktemp -d "/tmp/zorvane-bed.XXXXXX")
chmod 0755 "$base"
work=$base
. "$here/bed.sh"

finish() {
  [ -n "${watcher:-}" ] && kill "$watcher" 2>/dev/null
  tear_down
  if [ "${KEEP_LOGS:-}" = 1 ]; then echo "logs kept in $base"; else rm -rf "$base"; fi
}
trap finish EXIT
trap 'exit 130' INT TERM

# Makes the fault; prints nothing, remembers what heal_fault must undo.
make_fault() {
  case "$1" in
  primary-kill)
    local postmaster
    postmaster=$(head -n 1 "$work/$faulted/data/postmaster.pid")
    kill -KILL "$postmaster" ;;
  primary-host-kill) kill_host "$faulted" ;;
  primary-partition) cut_off "$faulted" ;;
  server-kill) kill_host srv1 ;;
  server-partition) cut_off srv1 "${db_hosts[@]}" ;;
  db-delay) ;;
  esac
}
heal_fault() {
  case "$1" in
  primary-host-kill)
    revive_link "$faulted"
    start_etcd "$faulted"
    start_patroni "$faulted" ;;
  primary-partition) heal "$faulted" ;;
  server-kill)
    revive_link srv1
    start_server srv1 ;;
  server-partition) heal srv1 ;;
  esac
}

round_trip() {  # ms from the load host to HOST:PORT, the median of 5 TCP handshakes
  local i
  for i in 1 2 3 4 5; do
    in_host load curl -s -o /dev/null --max-time 2 -w '%{time_connect}\n' "http://${address[$1]}:$2/" || true
  done | sort -n | awk '{v[NR] = $1} END {printf "%.2f", v[3] * 1000}'
}

status=0
for scenario in "${scenarios[@]}"; do
  # Each scenario on fresh hosts: new etcd, new clusters, new logs.
  work=$base/$scenario
  mkdir -p "$work"
  chmod 0755 "$work"
  say "== $scenario: building the bed ($bed)"
  if [ "$scenario" = db-delay ]; then build_bed "$delay_ms" "$delay_jitter"; else build_bed; fi
  primary=$(leader)
  faulted=
  case "$scenario" in primary-*) faulted=$primary ;; server-*) faulted=srv1 ;; esac
  say "primary $primary; round trips from the load host: db1 $(round_trip db1 8008) ms, balancer $(round_trip lb 80) ms"
  say "$players players syncing through the balancer for $((before + after)) s; the fault after $before s"
  in_host load "$players_bin" --host "${address[lb]}" --port 80 --mode sync --players "$players" \
    --seconds $((before + after)) --think-min "$think_min" --think-max "$think_max" --timeout 15 \
    --threads 2 --prefix "$scenario" --journal "$work/journal" > "$work/load.out" 2>&1 &
  loader=$!
  watch_health &
  watcher=$!
  sleep "$before"
  fault_ms=0
  if [ "$scenario" != db-delay ]; then
    fault_ms=$(now_ms)
    make_fault "$scenario"
    say "fault made: $scenario${faulted:+ on $faulted}"
  fi
  # Watch the failover from Patroni's side while the load runs.
  new_primary=""
  while kill -0 "$loader" 2>/dev/null; do
    if [ -z "$new_primary" ] && [ "$fault_ms" != 0 ]; then
      for host in "${db_hosts[@]}"; do
        [ "$host" = "$faulted" ] && [ "$scenario" != primary-kill ] && continue
        candidate=$(members "$host" | awk '$2 == "leader" && $3 == "running" && !found {print $1; found = 1}') || true
        if [ -n "$candidate" ] && { [ "$candidate" != "$primary" ] || [ "$scenario" = primary-kill ]; }; then
          # After a kill the old primary may also be restarted in place; either way it leads again.
          if [ "$scenario" != primary-kill ] || psql_primary -c "SELECT 1" >/dev/null 2>&1; then
            new_primary=$candidate
            say "leader again: $new_primary, $(( $(now_ms) - fault_ms )) ms after the fault (Patroni)"
          fi
          break
        fi
      done
    fi
    sleep 0.2
  done
  wait "$loader" || true
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  watcher=""
  sed 's/^/  /' "$work/load.out" | grep -v '^  ENDPOINT' || true
  [ "$fault_ms" = 0 ] || say "/healthz after the fault: $(health_after "$fault_ms")"
  heal_fault "$scenario"
  healed_ms=$(now_ms)
  # Reported, not required: what the players were told is checked below, on
  # whichever host leads; a host that has not rejoined yet leaves the others serving.
  if wait_for_replication 60; then
    say "all three database hosts replicating again $(( $(now_ms) - healed_ms )) ms after the heal"
  else
    say "not all three database hosts replicate again 60 s after the heal"
    [ -n "$faulted" ] && [ -f "$work/logs/$faulted-patroni.log" ] && tail -n 15 "$work/logs/$faulted-patroni.log" | sed 's/^/  /'
  fi
  say "members: $(members "$(leader)" | tr '\n' ';')"
  psql_primary -F ' ' -c "SELECT encode(p.identity, 'hex'), l.delta FROM ledger l JOIN players p ON p.id = l.player_id
                          WHERE l.reason = 'sync'" > "$work/ledger"
  if in_host srv2 "$server_bin" admin check --database "$(database_url)" > "$work/check.out" 2>&1; then
    say "admin check passed on the primary ($(leader))"
  else
    say "admin check FAILED:"; cat "$work/check.out"; status=1
  fi
  # The service must be answering again by the end, except with one server host
  # cut off: the balancer only learns of it from failed answers, and keeps trying it.
  must_recover=1
  [ "$scenario" = server-partition ] && must_recover=0
  python3 "$here/check.py" "$work/journal" "$work/ledger" "$fault_ms" 6000 "$must_recover" > "$work/summary" || status=1
  sed "s/^SUMMARY /SUMMARY scenario=$scenario /" "$work/summary"
  tear_down
done
exit "$status"
