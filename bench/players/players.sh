# Sourced by the capacity scripts: run_players PROCESSES COUNT ARGS... runs
# COUNT players of zorvane_players (ARGS are its options, --players excepted)
# split over PROCESSES processes (a process holds at most as many connections
# as it may open files), and prints one combined RESULT line: requests and
# rates summed, p50 and p99 the worst of the processes, statuses summed.
# Runs a prefix COMMAND when PLAYERS_WRAP is set (ip netns exec NS, for one).
run_players() {
  local processes=$1 count=$2; shift 2
  local dir i pids=()
  dir=$(mktemp -d /tmp/zorvane-players.XXXXXX)
  for i in $(seq "$processes"); do
    local share=$(( count / processes + (i <= count % processes ? 1 : 0) ))
    ${PLAYERS_WRAP:-} "$players_bin" --players "$share" --prefix "p$i-$RANDOM" "$@" > "$dir/$i.out" 2>&1 &
    pids+=($!)
  done
  for i in "${pids[@]}"; do wait "$i" || true; done
  cat "$dir"/*.out | python3 -c '
import collections, re, sys
requests = rate = sessions = first = 0; p50 = p99 = top = 0.0
statuses = collections.Counter(); slow = {}
for line in sys.stdin:
    if line.startswith("RESULT"):
        v = dict(re.findall(r"(\w+)=(\S+)", line))
        requests += int(v["requests"]); rate += float(v["per_second"])
        p50 = max(p50, float(v["p50_ms"])); p99 = max(p99, float(v["p99_ms"])); top = max(top, float(v["max_ms"]))
        sessions += int(v["sessions"]); first += int(v["first_runs"])
        for pair in v["statuses"].split(","):
            if pair:
                s, n = pair.split(":"); statuses[s] += int(n)
    elif line.startswith("ENDPOINT"):
        name, values = line.split()[1], dict(re.findall(r"(\w+)=(\S+)", line))
        slow[name] = max(slow.get(name, 0), float(values["p99_ms"]))
print("RESULT requests=%d per_second=%.0f p50_ms=%.2f p99_ms=%.2f max_ms=%.1f sessions=%d first_runs=%d statuses=%s" % (
    requests, rate, p50, p99, top, sessions, first, ",".join("%s:%d" % kv for kv in sorted(statuses.items()))))
for name, p in sorted(slow.items(), key=lambda kv: -kv[1])[:3]:
    print("SLOWEST %s p99_ms=%.2f" % (name, p))'
  rm -rf "$dir"
}

# fsync_probe DIR SECONDS: how long a flush of a small append takes in DIR
# meanwhile (what every durable commit waits for), as "fsync p50 p99 max" in ms.
fsync_probe() {
  python3 - "$1" "$2" <<'PY'
import os, sys, time
path = os.path.join(sys.argv[1], "fsync-probe")
fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
end, took = time.time() + float(sys.argv[2]), []
while time.time() < end:
    os.write(fd, b"x" * 512)
    t = time.perf_counter(); os.fdatasync(fd); took.append((time.perf_counter() - t) * 1000)
    time.sleep(0.02)
os.close(fd); os.remove(path)
took.sort()
print("fsync p50 %.2f p99 %.2f max %.2f ms" % (took[len(took) // 2], took[int(len(took) * 0.99)], took[-1]))
PY
}
