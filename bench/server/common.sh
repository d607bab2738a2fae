# Shared by run.sh and scale.sh (sourced, not run): a work folder removed on
# exit with the server and nginx they started, loopback curl, and nginx
# answering a fixed body on the sync path, as the ceiling to compare with.
# The caller sets `here` (this folder), `threads`, `connections`, `duration`.

load() { cut -d' ' -f1-3 /proc/loadavg; }

export no_proxy='*' NO_PROXY='*'
local_curl() { curl --noproxy '*' -s "$@"; }

# work_folder NAME: a fresh folder in $work; everything started is stopped on exit.
work_folder() {
  work=$(mktemp -d "/tmp/zorvane-$1.XXXXXX")
  server_pid=""
  nginx_pid=""
  trap cleanup EXIT
}
cleanup() {
  [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill -TERM "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}

# run_nginx LABEL PLAYERS OUT: the same wrk load against nginx, its output teed into OUT.
run_nginx() {
  local label=$1 players=$2 out=$3 port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  rm -rf "$work/nginx"
  mkdir -p "$work/nginx"
  sed -e "s|@DIR@|$work/nginx|g" -e "s|@PORT@|$port|g" "$here/nginx.conf.in" > "$work/nginx/nginx.conf"
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/nginx-error.log" &
  nginx_pid=$!
  for _ in $(seq 50); do
    local_curl -o /dev/null -X POST "http://127.0.0.1:$port/zorvane2/NewDesign/SyncCoin.php" && break
    sleep 0.1
  done
  echo "$label: wrk -t$threads -c$connections -d$duration (fixed body)"
  ZORVANE_BENCH_PLAYERS=$players wrk -t"$threads" -c"$connections" -d"$duration" --latency -s "$here/sync.lua" \
    "http://127.0.0.1:$port/zorvane2/NewDesign/SyncCoin.php" | tee "$out"
  kill -TERM "$nginx_pid"; wait "$nginx_pid" || true; nginx_pid=""
}
