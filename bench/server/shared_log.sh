#!/usr/bin/env bash
# The shared-log stress at length: the server's group-commit writer beside
# another writer of the same log (a thread, then another process), ROUNDS
# rounds (100) in each of COPIES parallel copies (4), so the copies load the
# machine for one another; then the build's tests of the same log once.
# Every round ends with an integrity check and a count of every commit.
#
#   bench/server/shared_log.sh [BUILD_DIR]      (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
binary=$build/bin/zorvane_server_unit_tests
[ -x "$binary" ] || { echo "shared_log.sh: build zorvane_server_unit_tests first ($binary)" >&2; exit 1; }
export ZORVANE_BIN_DIR=$build/bin ZORVANE_SHARED_LOG_ROUNDS=${ROUNDS:-100}
copies=${COPIES:-4}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
echo "SUMMARY machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
pids=()
for copy in $(seq 1 "$copies"); do
  "$binary" --gtest_filter='ServerSharedLog.*' >"$logs/$copy.log" 2>&1 &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
for copy in $(seq 1 "$copies"); do
  grep -E '^\[ *(OK|FAILED) *\]|round [0-9]+$' "$logs/$copy.log" | sed "s/^/copy $copy: /"
done
echo "SUMMARY $copies copies of $ZORVANE_SHARED_LOG_ROUNDS rounds: $failed failed; load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
[ "$failed" -eq 0 ]
