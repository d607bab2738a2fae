#!/usr/bin/env python3
"""Reads sent just after a change of the same player, on another connection.

    bench/server/read_after_write.py BASE_URL [ROUNDS]

Each round sends a +10 coin sync on one keep-alive connection and, 0.2 to
1 ms later, a zero sync (a read of the balance) on another; a read that
answers less than the sync's own answer saw the state before a change the
server had already accepted. Prints how many of ROUNDS (800) did. Loopback
only; the player is created on the way (limits must let loopback through).
"""
import os
import random
import socket
import sys
import time
from urllib.parse import urlparse

base = urlparse(sys.argv[1])
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 800
# The gap between the sync and the read, in seconds (READ_GAP_MS="0.2 1").
GAP_FROM, GAP_TO = (float(ms) / 1000 for ms in os.environ.get("READ_GAP_MS", "0.2 1").split())
path = "/zorvane2/NewDesign/"
player = "device-read-after-write-%d" % random.randrange(1 << 30)


def connect():
    return socket.create_connection((base.hostname, base.port), timeout=10)


def send(sock, file, body):
    request = ("POST %s%s HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               "Content-Length: %d\r\n\r\n%s" % (path, file, len(body), body))
    sock.sendall(request.encode())


def answer(sock, pending=[b""]):
    data = pending[0]
    while b"\r\n\r\n" not in data:
        data += sock.recv(65536)
    head, rest = data.split(b"\r\n\r\n", 1)
    length = int([l.split(b":")[1] for l in head.split(b"\r\n") if l.lower().startswith(b"content-length")][0])
    while len(rest) < length:
        rest += sock.recv(65536)
    pending[0] = b""
    return int(head.split()[1]), rest[:length].decode(), rest[length:]


writer, reader = connect(), connect()
send(writer, "CreateProfile.php", "Email=" + player)
print("create:", answer(writer)[1])
stale = 0
for _ in range(rounds):
    send(writer, "SyncCoin.php", "Email=%s&CoinA=10" % player)
    until = time.perf_counter() + random.uniform(GAP_FROM, GAP_TO)
    while time.perf_counter() < until:
        pass
    send(reader, "SyncCoin.php", "Email=%s&CoinA=0" % player)
    status_r, read, _ = answer(reader)
    status_w, written, _ = answer(writer)
    if status_r != 200 or status_w != 200:
        print("unexpected answers:", status_w, written, status_r, read)
        sys.exit(1)
    if int(read) < int(written):
        stale += 1
print("stale reads: %d of %d" % (stale, rounds))
