#!/usr/bin/env bash
# The fault runs at full length: four servers on one PostgreSQL and one on
# SQLite, 200 clients of random operations for SECONDS (60), kill -9 of a
# server every few seconds, PostgreSQL restarted mid-run; then the invariants.
# The test suite runs the same test with a short load. Also the answer times
# while PostgreSQL is frozen (SIGSTOP) and the health check meanwhile.
#
#   bench/server/faults.sh [BUILD_DIR]      (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
binary=$build/bin/zorvane_server_fault_tests
[ -x "$binary" ] || { echo "faults.sh: build zorvane_server_fault_tests first ($binary)" >&2; exit 1; }
export ZORVANE_BIN_DIR=$build/bin ZORVANE_SOURCE_DIR=$root ZORVANE_FAULT_SECONDS=${SECONDS_OF_LOAD:-60}
echo "SUMMARY machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
"$binary" 2> >(grep -E 'error|FATAL' | sort | uniq -c | sort -rn | head -5 >&2) | \
  grep -E '^(fault run|database outage|frozen database|/healthz said|after the run|acknowledged|\[ *(OK|FAILED|PASSED) *\])|Failure|Expected|Which is'
echo "SUMMARY load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
