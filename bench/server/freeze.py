#!/usr/bin/env python3
"""A PostgreSQL frozen under load (SIGSTOP of the postmaster and its
children, as a partitioned primary looks), then thawed.

    bench/server/freeze.py [BUILD_DIR]      (default: build)
Environment: CLIENTS (32), FREEZE_SECONDS (15), DEADLINE (database_deadline_seconds; 5).

One zorvane-server on a throwaway cluster (tests/server/postgres_cluster.sh),
CLIENTS keep-alive clients syncing and reading at random. Prints, for the
requests sent during the freeze, how they were answered and the slowest
answer; when /healthz first said 503 and when 200 again; and the answers
other than 200 after the thaw. Loopback only; stops what it started.
"""
import http.client
import os
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
clients = int(os.environ.get("CLIENTS", "32"))
freeze_seconds = float(os.environ.get("FREEZE_SECONDS", "15"))
deadline = int(os.environ.get("DEADLINE", "5"))
cluster = os.path.join(root, "tests/server/postgres_cluster.sh")
work = tempfile.mkdtemp(prefix="zorvane-freeze.")
state = os.path.join(work, "cluster.state")
path = "/zorvane2/NewDesign/"

subprocess.run([cluster, "start", state], check=True, stdout=subprocess.DEVNULL)
url, folder = open(state).read().split("\n")[:2]
config = os.path.join(work, "server.toml")
with open(config, "w") as f:
    f.write("log_requests = false\nio_threads = 4\ndatabase_deadline_seconds = %d\n[limits]\nenabled = false\n" % deadline)
server = subprocess.Popen([os.path.join(build, "bin/zorvane-server"), "serve", "--listen", "127.0.0.1:0",
                           "--database", url, "--config", config],
                          stdout=subprocess.PIPE, stderr=open(os.path.join(work, "server.log"), "w"), text=True)
frozen_pids = []
try:
    port = int(server.stdout.readline().strip().rsplit(":", 1)[1])

    def post(conn, file, body):
        conn.request("POST", path + file, body, {"Content-Type": "application/x-www-form-urlencoded"})
        response = conn.getresponse()
        return response.status, response.read().decode()

    setup = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    for i in range(clients):
        post(setup, "CreateProfile.php", "Email=freeze-device-%d" % i)

    records = []  # (sent, answered, status)
    lock = threading.Lock()
    stop = threading.Event()

    def client(i):
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        while not stop.is_set():
            body = "Email=freeze-device-%d" % i
            file = random.choice(["SyncCoin.php", "SyncCoin.php", "FetchProfile.php"])
            if file == "SyncCoin.php":
                body += "&CoinA=%d" % random.randint(0, 50)
            sent = time.monotonic()
            try:
                status = post(conn, file, body)[0]
            except Exception:
                status = 0
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
            with lock:
                records.append((sent, time.monotonic(), status))

    threads = [threading.Thread(target=client, args=(i,)) for i in range(clients)]
    for t in threads:
        t.start()
    time.sleep(3)

    postmaster = int(open(os.path.join(folder, "data/postmaster.pid")).readline())
    children = subprocess.run(["pgrep", "-P", str(postmaster)], capture_output=True, text=True).stdout.split()
    frozen_pids = [postmaster] + [int(p) for p in children]
    frozen_at = time.monotonic()
    for pid in frozen_pids:
        os.kill(pid, signal.SIGSTOP)
    health = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    first_503 = None
    while time.monotonic() - frozen_at < freeze_seconds:
        health.request("GET", "/healthz")
        response = health.getresponse()
        response.read()
        if response.status == 503 and first_503 is None:
            first_503 = time.monotonic() - frozen_at
        time.sleep(0.25)
    thawed_at = time.monotonic()
    for pid in frozen_pids:
        os.kill(pid, signal.SIGCONT)
    frozen_pids = []
    back_200 = None
    while time.monotonic() - thawed_at < 15:
        health.request("GET", "/healthz")
        response = health.getresponse()
        response.read()
        if response.status == 200:
            back_200 = time.monotonic() - thawed_at
            break
        time.sleep(0.05)
    time.sleep(3)
    stop.set()
    for t in threads:
        t.join()

    during = [r for r in records if frozen_at <= r[0] < thawed_at]
    statuses = {}
    for r in during:
        statuses[r[2]] = statuses.get(r[2], 0) + 1
    slowest = max((r[1] - r[0] for r in during), default=0)
    after = [r for r in records if r[0] >= thawed_at + (back_200 or 0)]
    not_ok = {}
    for r in after:
        if r[2] != 200:
            not_ok[r[2]] = not_ok.get(r[2], 0) + 1
    print("SUMMARY machine: %d cores, load average %s" % (os.cpu_count(), open("/proc/loadavg").read().split()[:3]))
    print("SUMMARY freeze of %.0f s, deadline %d s, %d clients: %d requests sent during it, answers %s, "
          "slowest answer %.2f s" % (freeze_seconds, deadline, clients, len(during), statuses, slowest))
    print("SUMMARY /healthz: 503 first %.2f s into the freeze; 200 again %.2f s after the thaw" %
          (first_503 or -1, back_200 or -1))
    print("SUMMARY after /healthz said 200: %d requests, not 200: %s" % (len(after), not_ok or "none"))
finally:
    for pid in frozen_pids:
        os.kill(pid, signal.SIGCONT)
    server.send_signal(signal.SIGTERM)
    server.wait(timeout=60)
    subprocess.run([cluster, "stop", state], stdout=subprocess.DEVNULL)
