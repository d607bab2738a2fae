# The hosts of the high-availability bed (sourced by run.sh, not run): network
# namespaces on one bridge, three database hosts (etcd, Patroni, PostgreSQL
# with a synchronous standby), three zorvane-server hosts, an nginx balancer
# and a load host. Everything lives in $work and in namespaces named
# "$bed-..."; tear_down removes every one of them and every process in them.
#
# The caller sets `here` (this folder), `server_bin`, `players_bin`, `work`
# and `bed` (a short unique name, at most 6 characters).

subnet=10.223.0
db_hosts=(db1 db2 db3)
server_hosts=(srv1 srv2 srv3)
declare -A address=([db1]=$subnet.11 [db2]=$subnet.12 [db3]=$subnet.13
                    [srv1]=$subnet.21 [srv2]=$subnet.22 [srv3]=$subnet.23
                    [lb]=$subnet.31 [load]=$subnet.41)
all_hosts=(db1 db2 db3 srv1 srv2 srv3 lb load)
pg_password=bed-secret          # the bed's only secret; the subnet exists only inside its namespaces
server_port=8080
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)

ns() { echo "$bed-$1"; }
in_host() { local host=$1; shift; ip netns exec "$(ns "$host")" "$@"; }
switch_ns() { echo "$bed-sw"; }

say() { echo "[$(date -u +%H:%M:%S)] $*"; }
now_ms() { date +%s%3N; }

# The URL every server host and admin command uses: all three database hosts,
# libpq picks the one that accepts writes.
database_url() {
  local hosts
  hosts=$(printf '%s:5432,' "${address[db1]}" "${address[db2]}" "${address[db3]}")
  echo "postgresql://postgres:$pg_password@${hosts%,}/zorvane?target_session_attrs=read-write&connect_timeout=2"
}

# ---- hosts and links ------------------------------------------------------

make_hosts() {
  ip netns add "$(switch_ns)"
  ip -n "$(switch_ns)" link set lo up
  ip -n "$(switch_ns)" link add br0 type bridge
  ip -n "$(switch_ns)" link set br0 up
  local host
  for host in "${all_hosts[@]}"; do
    ip netns add "$(ns "$host")"
    ip -n "$(ns "$host")" link set lo up
    ip -n "$(switch_ns)" link add "v-$host" type veth peer name eth0 netns "$(ns "$host")"
    ip -n "$(switch_ns)" link set "v-$host" master br0 up
    ip -n "$(ns "$host")" addr add "${address[$host]}/24" dev eth0
    ip -n "$(ns "$host")" link set eth0 up
  done
}

# delay_link HOST MS JITTER: both directions of HOST's link pass a wirefilter
# (the kernel here has no netem): the host's port moves to a bridge of its own
# with tap A, and a VDE hub on A is joined to tap B on the main bridge.
delay_link() {
  local host=$1 ms=$2 jitter=$3 sw dir
  sw=$(switch_ns)
  dir=$work/vde-$host
  mkdir -p "$dir"
  ip -n "$sw" link add "b-$host" type bridge
  ip -n "$sw" link set "b-$host" up
  ip -n "$sw" tuntap add name "ta-$host" mode tap
  ip -n "$sw" tuntap add name "tb-$host" mode tap
  ip -n "$sw" link set "v-$host" nomaster
  ip -n "$sw" link set "v-$host" master "b-$host"
  ip -n "$sw" link set "ta-$host" master "b-$host" up
  ip -n "$sw" link set "tb-$host" master br0 up
  ip netns exec "$sw" vde_switch --daemon --hub --tap "ta-$host" --sock "$dir/switch" \
    --pidfile "$dir/switch.pid" </dev/null >"$dir/switch.log" 2>&1
  ip netns exec "$sw" setsid -f sh -c "sleep infinity | wirefilter -v $dir/switch:tap://tb-$host -d $ms+$jitter" \
    </dev/null >"$dir/wirefilter.log" 2>&1
}

# cut_off HOST [PEER...]: HOST's firewall drops everything to and from the peers
# (from every address but its own loopback when none is named).
cut_off() {
  local host=$1; shift
  local match_in="iif != lo" match_out="oif != lo"
  if [ $# -gt 0 ]; then
    local peers
    peers=$(for p in "$@"; do printf '%s, ' "${address[$p]}"; done)
    match_in="ip saddr { ${peers%, } }"
    match_out="ip daddr { ${peers%, } }"
  fi
  in_host "$host" nft -f - <<NFT
table inet bedcut {
  chain input { type filter hook input priority 0; policy accept; $match_in drop; }
  chain output { type filter hook output priority 0; policy accept; $match_out drop; }
}
NFT
}
heal() { in_host "$1" nft delete table inet bedcut 2>/dev/null || true; }

# Every process of HOST killed at once and its link down: the machine is gone.
kill_host() {
  local pid
  for pid in $(ip netns pids "$(ns "$1")"); do kill -KILL "$pid" 2>/dev/null || true; done
  ip -n "$(switch_ns)" link set "v-$1" down
}
revive_link() { ip -n "$(switch_ns)" link set "v-$1" up; }

# ---- services -------------------------------------------------------------

# start_in HOST NAME COMMAND...: runs COMMAND in HOST's namespace, output to
# $work/logs/HOST-NAME.log; its PID in $work/pids/HOST-NAME.
start_in() {
  local host=$1 name=$2; shift 2
  mkdir -p "$work/logs" "$work/pids"
  ip netns exec "$(ns "$host")" "$@" </dev/null >"$work/logs/$host-$name.log" 2>&1 &
  echo $! > "$work/pids/$host-$name"
  disown $!  # killed on purpose by the faults and the tear-down; no job notices
}
pid_of() { cat "$work/pids/$1-$2" 2>/dev/null; }

# start_etcd [HOST...]: the etcd member of each database host (all by default);
# a member started again on its old data rejoins.
start_etcd() {
  local cluster="" host
  for host in "${db_hosts[@]}"; do cluster+="$host=http://${address[$host]}:2380,"; done
  for host in "${@:-${db_hosts[@]}}"; do
    local a=${address[$host]}
    mkdir -p "$work/$host"
    start_in "$host" etcd etcd --name "$host" --data-dir "$work/$host/etcd" \
      --listen-peer-urls "http://$a:2380" --initial-advertise-peer-urls "http://$a:2380" \
      --listen-client-urls "http://$a:2379" --advertise-client-urls "http://$a:2379" \
      --initial-cluster "${cluster%,}" --initial-cluster-token "$bed" --initial-cluster-state new \
      --heartbeat-interval 100 --election-timeout 1000
  done
}

# start_patroni [HOST...]: Patroni (and so PostgreSQL) on each database host.
start_patroni() {
  local host
  for host in "${@:-${db_hosts[@]}}"; do
    local dir=$work/$host
    mkdir -p "$dir/data"
    chmod 0700 "$dir/data"
    sed -e "s|@NAME@|$host|g" -e "s|@ADDRESS@|${address[$host]}|g" -e "s|@DIR@|$dir|g" \
        -e "s|@SUBNET@|$subnet.0/24|g" -e "s|@PGBIN@|$pgbin|g" -e "s|@PASSWORD@|$pg_password|g" \
        -e "s|@SCOPE@|zorvane-$bed|g" \
        -e "s|@ETCD@|${address[db1]}:2379,${address[db2]}:2379,${address[db3]}:2379|g" \
        "$here/patroni.yml.in" > "$dir/patroni.yml"
    # Not the whole folder: its etcd member is running and renames its
    # files under a recursive chown, which then fails.
    chown postgres:postgres "$dir" "$dir/patroni.yml"
    chown -R postgres:postgres "$dir/data"
    start_in "$host" patroni runuser -u postgres -- patroni "$dir/patroni.yml"
  done
}

# Patroni's view of the cluster: "name role state lag" per member.
members() {
  in_host load curl -s --max-time 2 "http://${address[${1:-db1}]}:8008/cluster" 2>/dev/null | python3 -c '
import json, sys
try:
    for m in json.load(sys.stdin)["members"]:
        print(m["name"], m["role"], m["state"], m.get("lag", 0))
except Exception:
    pass'
}
leader() {
  local host
  for host in "${db_hosts[@]}"; do
    members "$host" | awk '$2 == "leader" && $3 == "running" && !found {print $1; found = 1}' | grep . && return 0
  done
  return 1
}

# Waits until one leader, one synchronous standby and one more replica are up.
wait_for_replication() {
  local limit=${1:-90} host
  for _ in $(seq $((limit * 2))); do
    for host in "${db_hosts[@]}"; do
      if members "$host" | awk '$2 == "leader" && $3 == "running" {l++} $2 == "sync_standby" && ($3 == "streaming" || $3 == "running") {s++}
          $2 == "replica" && ($3 == "streaming" || $3 == "running") {r++} END {exit !(l == 1 && s == 1 && r == 1)}'; then
        return 0
      fi
    done
    sleep 0.5
  done
  say "the database hosts did not form a replicated cluster; members:"; members db1; members db2
  return 1
}

psql_primary() { in_host load psql -qAtX -v ON_ERROR_STOP=1 "$(database_url | sed 's|/zorvane?|/'"${DB:-zorvane}"'?|')" "$@"; }

start_server() {
  local host=$1
  cat > "$work/server.toml" <<TOML
log_requests = false
io_threads = 2
database_pool_size = 8
# Every connection comes from the balancer: believe its X-Forwarded-For, and do
# not hold it to one client's share of connections.
trusted_proxies = ["${address[lb]}"]
max_connections_per_address = 0
[limits]
enabled = false
TOML
  start_in "$host" server "$server_bin" serve --listen "${address[$host]}:$server_port" \
    --database "$(database_url)" --config "$work/server.toml"
  for _ in $(seq 100); do
    grep -q '^listening on ' "$work/logs/$host-server.log" && return 0
    sleep 0.1
  done
  say "server on $host did not start:"; tail -n 20 "$work/logs/$host-server.log"
  return 1
}

start_balancer() {
  local upstreams="" host
  for host in "${server_hosts[@]}"; do
    upstreams+="    server ${address[$host]}:$server_port max_fails=3 fail_timeout=10s;"$'\n'
  done
  mkdir -p "$work/lb"
  python3 - "$here/nginx.conf.in" "$work/lb/nginx.conf" "$work/lb" "${address[lb]}" "$upstreams" <<'PY'
import sys
src, dst, folder, listen, upstreams = sys.argv[1:]
text = open(src).read().replace("@DIR@", folder).replace("@LISTEN@", listen).replace("@UPSTREAMS@", upstreams.rstrip())
open(dst, "w").write(text)
PY
  start_in lb nginx nginx -p "$work/lb" -c "$work/lb/nginx.conf" -e "$work/lb/error.log"
  for _ in $(seq 50); do
    in_host load curl -s -o /dev/null --max-time 1 "http://${address[lb]}/healthz" && return 0
    sleep 0.1
  done
  say "the balancer did not answer"; return 1
}

# build_bed [DELAY_MS JITTER_MS]: every host and service, the database links
# delayed when asked; returns once the balancer answers.
build_bed() {
  make_hosts
  if [ $# -ge 2 ]; then
    local host
    for host in "${db_hosts[@]}"; do delay_link "$host" "$1" "$2"; done
  fi
  start_etcd
  start_patroni
  wait_for_replication 120
  DB=postgres psql_primary -c "CREATE DATABASE zorvane"
  # libpq tries the next host only when a host cannot be reached, not when it
  # refuses the login: a replica must have replayed the new database first.
  local db ready
  for _ in $(seq 120); do
    ready=0
    for db in "${db_hosts[@]}"; do
      [ "$(in_host load psql -qAtX "postgresql://postgres:$pg_password@${address[$db]}:5432/postgres" \
           -c "SELECT count(*) FROM pg_database WHERE datname = 'zorvane'" 2>/dev/null)" = 1 ] && ready=$((ready + 1))
    done
    [ "$ready" -eq 3 ] && break
    sleep 0.25
  done
  # The first server creates the schema; the others find it.
  local server
  for server in "${server_hosts[@]}"; do start_server "$server"; done
  start_balancer
}

# watch_health: each server host's /healthz from the load host twice a second,
# "ms host status" lines in $work/healthz (000: no answer within 1 s), until killed.
watch_health() {
  local host
  while :; do
    for host in "${server_hosts[@]}"; do
      echo "$(now_ms) $host $(in_host load curl -s -o /dev/null -w '%{http_code}' --max-time 1 \
        "http://${address[$host]}:$server_port/healthz" || true)"
    done
    sleep 0.5
  done >> "$work/healthz"
}

# health_after MS: per server host, when /healthz first said unhealthy after MS
# and when it said 200 again (ms after MS), or that it never changed.
health_after() {
  awk -v t="$1" '$1 >= t {
      if (!($2 in bad) && $3 != 200) bad[$2] = $1 - t
      else if (($2 in bad) && !($2 in good) && $3 == 200) good[$2] = $1 - t
      seen[$2] = 1 }
    END { for (h in seen) printf "%s %s; ", h, (h in bad) ? "unhealthy at " bad[h] " ms, healthy again at " ((h in good) ? good[h] " ms" : "never") : "healthy throughout" }' "$work/healthz"
}

# ---- tear down ------------------------------------------------------------

# Every process in the bed's namespaces (Patroni's postgres children, the
# wirefilters included), then the namespaces themselves.
tear_down() {
  local name pid
  for name in $(ip netns list | awk '{print $1}' | grep "^$bed-" || true); do
    for pid in $(ip netns pids "$name" 2>/dev/null); do kill -TERM "$pid" 2>/dev/null || true; done
  done
  sleep 0.5
  for name in $(ip netns list | awk '{print $1}' | grep "^$bed-" || true); do
    for pid in $(ip netns pids "$name" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
  done
  for name in $(ip netns list | awk '{print $1}' | grep "^$bed-" || true); do
    ip netns del "$name" 2>/dev/null || true
  done
}
