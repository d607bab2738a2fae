#!/usr/bin/env python3
"""Writes an export (the format of `zorvane-server admin export`) with N players
"bench-device-1".."bench-device-N", for `admin import` into either store: far
quicker than registering a million players over HTTP.

    seed.py N EMPTY_EXPORT > FILE

EMPTY_EXPORT is the export of a freshly made database: its header (the schema
version) and its content rows are kept. The players' columns follow the
players table of that schema version (see server/store/StoreTables.cpp)."""
import base64
import hashlib
import sys

count = int(sys.argv[1])
with open(sys.argv[2]) as f:
    lines = f.read().splitlines()
header, rest = lines[0], [l for l in lines[1:] if not l.startswith("end ")]
schema = int(header.rsplit(" ", 1)[1])
# The players columns below are those of schema 3, unchanged up to 6.
if not 3 <= schema <= 6:
    sys.exit(f"seed.py knows the players columns of schemas 3 to 6, the database has {schema}")

out = sys.stdout
out.write(header + "\n")
for i in range(1, count + 1):
    identifier = f"bench-device-{i}"
    identity = hashlib.sha256(identifier.encode()).hexdigest()
    code = base64.b32encode(hashlib.sha256(identifier.split("@")[0].encode()).digest()).decode()[:12]
    # id, identity, referral_code, coins, spin, lucky_spin, scratch, daily, math, watch, day, created_at,
    # earned_day, earned_coins
    out.write(f"players\t{i}\t{identity}\t{code}\t0\t5\t5\t3\t1\t10\t5\t2024-03-10\t1710072000\t\t0\n")
for line in rest:
    out.write(line + "\n")
out.write(f"end {count + len(rest)}\n")
