#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for tests and benchmarks: initdb in a fresh
# folder under /tmp, its socket in that folder, no TCP port.
#
#   postgres_cluster.sh start STATE [SETTING=VALUE...]   initdb + start; STATE gets the URL (line 1) and folder
#   postgres_cluster.sh halt STATE                       stop the server, keep its data
#   postgres_cluster.sh resume STATE                     start it again on the same data
#   postgres_cluster.sh stop STATE                       stop it and remove everything
#
# PostgreSQL refuses to run as root: as root initdb and pg_ctl run as the
# `postgres` user through runuser; as anyone else they run as that user.
set -euo pipefail

command=${1:?usage: postgres_cluster.sh start|halt|resume|stop STATE}
state=${2:?usage: postgres_cluster.sh start|halt|resume|stop STATE}
shift 2

pgbin=""
if command -v pg_config >/dev/null 2>&1 && [ -x "$(pg_config --bindir)/initdb" ]; then
  pgbin=$(pg_config --bindir)
fi
if [ -z "$pgbin" ]; then
  pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
fi
if [ -z "$pgbin" ] || [ ! -x "$pgbin/initdb" ]; then
  echo "postgres_cluster.sh: no PostgreSQL server programs (install the postgresql package)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

port=5432  # only names the socket file: there is no TCP listener

folder_of() { sed -n 2p "$state"; }

pg_start() {
  local dir=$1
  as_owner "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $port -k $dir -c listen_addresses=''" start >/dev/null
}

pg_halt() {
  local dir=$1
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$pgbin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null || true
  fi
}

case "$command" in
start)
  if [ -f "$state" ]; then
    "$0" stop "$state" || true
  fi
  dir=$(mktemp -d /tmp/zorvane-pg.XXXXXX)
  chmod 0755 "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres:postgres "$dir"
  fi
  {
    echo "postgresql:///postgres?host=$dir&port=$port&user=postgres"
    echo "$dir"
  } >"$state"
  if ! as_owner "$pgbin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C --no-instructions -N \
      >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    exit 1
  fi
  {
    echo "max_connections = 300"
    echo "shared_buffers = 128MB"
    for setting in "$@"; do
      echo "${setting%%=*} = '${setting#*=}'"
    done
  } | as_owner tee -a "$dir/data/postgresql.auto.conf" >/dev/null
  if ! pg_start "$dir"; then
    cat "$dir/server.log" >&2 || true
    exit 1
  fi
  sed -n 1p "$state"
  ;;
halt)
  pg_halt "$(folder_of)"
  ;;
resume)
  pg_start "$(folder_of)"
  ;;
stop)
  [ -f "$state" ] || exit 0
  dir=$(folder_of)
  pg_halt "$dir"
  case "$dir" in
    /tmp/zorvane-pg.*) rm -rf "$dir" ;;
  esac
  rm -f "$state"
  ;;
*)
  echo "postgres_cluster.sh: unknown command $command" >&2
  exit 2
  ;;
esac
