#!/usr/bin/env bash
# Builds the Debian package of zorvane-server with cpack, unpacks it into a
# throwaway root (dpkg -x: nothing is installed on this machine), checks what
# it holds, and starts the packaged binary with the packaged unit's command
# line and the packaged settings, on loopback, then stops it with SIGTERM as
# systemd would. The maintainer scripts run against stand-in commands that
# only record what they were asked to do.
#
#   package_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/zorvane-package-test.XXXXXX)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill -KILL "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package_test: $*" >&2; exit 1; }
export no_proxy='*' NO_PROXY='*'

# --- build the package
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/out/zorvane-server_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single zorvane-server .deb: $(ls "$work/out")"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = zorvane-server ] || fail "the package is not named zorvane-server"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in adduser libsqlite3-0 libpqxx; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

mkdir -p "$work/control"
dpkg-deb -e "$deb" "$work/control"
grep -qx '/etc/zorvane/server.toml' "$work/control/conffiles" || fail "the settings file is not a conffile"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || fail "$script is missing or not executable"
  sh -n "$work/control/$script" || fail "$script does not parse"
done

# --- unpack into a throwaway root
root=$work/root
dpkg -x "$deb" "$root"
for file in usr/bin/zorvane-server lib/systemd/system/zorvane-server.service \
            lib/systemd/system/zorvane-server@.service etc/zorvane/server.toml \
            usr/share/doc/zorvane-server/deploy.md; do
  [ -e "$root/$file" ] || fail "the package lacks /$file"
done
unit=$root/lib/systemd/system/zorvane-server.service
value() { sed -n "s/^$1=//p" "$unit" | head -n 1; }
[ "$(value User)" = zorvane ] || fail "the service does not run as its own user"
[ "$(value KillSignal)" = SIGTERM ] || fail "the service is not stopped with SIGTERM"
[ "$(value StateDirectory)" = zorvane ] || fail "the service has no /var/lib/zorvane"
[ "$(value WantedBy)" = multi-user.target ] || fail "the service is not wanted by multi-user.target"
exec_start=$(value ExecStart)
[ -n "$exec_start" ] || fail "the unit has no ExecStart"
read -r -a command <<<"$exec_start"
[ "${command[0]}" = /usr/bin/zorvane-server ] || fail "ExecStart runs ${command[0]}"
[ -x "$root${command[0]}" ] || fail "ExecStart's program is not in the package"

# The template for several processes: the same program and settings, the
# port from the instance name, the same user.
template=$root/lib/systemd/system/zorvane-server@.service
grep -qx "ExecStart=$exec_start --listen 127.0.0.1:%i" "$template" || fail "the template unit does not take its port from the instance"
grep -qx 'User=zorvane' "$template" || fail "the template unit does not run as the zorvane user"

settings=$root/etc/zorvane/server.toml
grep -q '^database = "sqlite:/var/lib/zorvane/' "$settings" || fail "the packaged database is not under /var/lib/zorvane"
grep -q '^trusted_proxies = ' "$settings" || fail "the packaged settings name no trusted proxies"
grep -qx 'admin_listen = "127.0.0.1:8081"' "$settings" || fail "the packaged settings do not keep the console on loopback"

# Hardening: systemd's own measure of the units' exposure (offline: no
# systemd needs to run here).
if systemd-analyze security --help 2>/dev/null | grep -q -- '--offline'; then
  for file in "$unit" "$template"; do
    copy=$work/$(basename "$file" | sed 's/@/@i/')
    cp "$file" "$copy"
    score=$(systemd-analyze security --offline=true "$copy" 2>/dev/null | sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
    [ -n "$score" ] || fail "systemd-analyze gave no score for $(basename "$file")"
    awk -v s="$score" 'BEGIN { exit !(s <= 2.5) }' || fail "$(basename "$file") scores $score, above 2.5"
  done
fi

# --- start it as the unit would: same program, same arguments, with every
# absolute path moved into the throwaway root. The machine's /var/lib is not
# touched: the database and static folder come from the environment, which
# the server reads on top of the TOML file (the unit's EnvironmentFile works
# the same way).
args=()
for word in "${command[@]:1}"; do
  case "$word" in
    /*) args+=("$root$word") ;;
    *) args+=("$word") ;;
  esac
done
state=$root/var/lib/zorvane
mkdir -p "$state"
export ZORVANE_DATABASE="sqlite:$state/zorvane.db" ZORVANE_STATIC_DIR="$state/static" ZORVANE_LISTEN=127.0.0.1:0 \
  ZORVANE_ADMIN_LISTEN=127.0.0.1:0
"$root/usr/bin/zorvane-server" "${args[@]}" >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
base=""
for _ in $(seq 200); do
  base=$(sed -n 's/^listening on //p' "$work/server.out")
  [ -n "$base" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; fail "the packaged server exited at start"; }
  sleep 0.1
done
[ -n "$base" ] || { cat "$work/server.log" >&2; fail "the packaged server did not start"; }
case "$base" in http://127.0.0.1:*) ;; *) fail "the server listens on $base, not loopback" ;; esac

post() { curl -s --max-time 10 -d "$2" "$base/zorvane2/NewDesign/$1"; }
[ "$(post CreateProfile.php Email=package-test-device)" = Created ] || fail "CreateProfile.php did not create"
[ "$(post SyncCoin.php 'Email=package-test-device&CoinA=25')" = 25 ] || fail "SyncCoin.php did not answer the new balance"
[ "$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' "$base/healthz")" = 200 ] || fail "/healthz is not 200"
[ -f "$state/zorvane.db" ] || fail "the database is not where the settings put it"

# SIGTERM, as systemctl stop sends it: a clean exit well within TimeoutStopSec.
kill -TERM "$server_pid"
for _ in $(seq 150); do
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$server_pid" 2>/dev/null; then fail "the server did not stop within 15 s of SIGTERM"; fi
status=0
wait "$server_pid" || status=$?
server_pid=""
[ "$status" -eq 0 ] || { cat "$work/server.log" >&2; fail "the server exited with $status after SIGTERM"; }

"$root/usr/bin/zorvane-server" admin check --config "$settings" >"$work/check.out" 2>&1 ||
  { cat "$work/check.out" >&2; fail "admin check failed on the packaged settings"; }

# --- the maintainer scripts, with stand-ins for every command that would
# change this machine: each records its arguments.
stubs=$work/stubs
mkdir -p "$stubs"
for name in getent adduser deluser install chown chmod rm systemctl; do
  printf '#!/bin/sh\necho "%s $*" >> "%s"\n[ "%s" != getent ]\n' "$name" "$work/calls" "$name" > "$stubs/$name"
  chmod +x "$stubs/$name"
done
PATH="$stubs:$PATH" sh "$work/control/postinst" configure "" || fail "postinst configure failed"
grep -q '^adduser .*--system.* zorvane$' "$work/calls" || fail "postinst does not create the zorvane system user"
grep -q '^install -d -o zorvane -g zorvane -m 0750 /var/lib/zorvane$' "$work/calls" ||
  fail "postinst does not make /var/lib/zorvane the service user's"
: > "$work/calls"
PATH="$stubs:$PATH" sh "$work/control/postrm" purge || fail "postrm purge failed"
if grep -q '^rm \|^deluser ' "$work/calls"; then fail "postrm purge deletes data or the user"; fi
PATH="$stubs:$PATH" sh "$work/control/prerm" remove || fail "prerm remove failed"

echo "package_test: $(basename "$deb") builds, unpacks, starts with its own settings and stops on SIGTERM"
