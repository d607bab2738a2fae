#!/usr/bin/env python3
"""Compares what the simulated players were told with what the database holds.

    check.py JOURNAL LEDGER FAULT_MS [DEADLINE_MS [MUST_RECOVER]]

JOURNAL: one line per coin sync, "sent_ms done_ms status device coins" (status
0: the connection failed, -1: no answer within the player's timeout).
LEDGER: one line per coin-sync row of the primary's ledger, "identity_hex delta".
FAULT_MS: when the fault was made (epoch ms), or 0 for none.
MUST_RECOVER: 1 when the load must end on answers of 200 (the failures over).

A 200 is acknowledged: its coins must be in the ledger. A 4xx changed nothing.
Anything else is in doubt: it may or may not be there. A ledger row that no
acknowledged or doubtful sync explains is a sync applied twice (or one nobody
sent). Prints one SUMMARY line; exits 1 when a sync is lost or doubled, or
when MUST_RECOVER and the load did not end on answers of 200.
"""
import collections
import hashlib
import sys


def percentile(values, share):
    if not values:
        return 0
    values = sorted(values)
    return values[min(len(values) - 1, int(share * len(values)))]


def main():
    journal_path, ledger_path, fault = sys.argv[1], sys.argv[2], int(sys.argv[3])
    deadline = int(sys.argv[4]) if len(sys.argv) > 4 else 6000
    must_recover = len(sys.argv) > 5 and sys.argv[5] == "1"
    acked = collections.defaultdict(collections.Counter)
    doubtful = collections.defaultdict(collections.Counter)
    statuses_after = collections.Counter()
    latencies_before, latencies_after = [], []
    first_ok_after = last_failure_after = None
    over_deadline = slowest = refused = 0
    digests = {}
    answers = []
    for line in open(journal_path):
        sent, done, status, device, coins = line.split()
        sent, done, status, coins = int(sent), int(done), int(status), int(coins)
        identity = digests.get(device) or digests.setdefault(device, hashlib.sha256(device.encode()).hexdigest())
        if status == 200:
            acked[identity][coins] += 1
        elif 400 <= status < 500:
            refused += 1
        else:
            doubtful[identity][coins] += 1
        took = done - sent
        slowest = max(slowest, took)
        if took > deadline:
            over_deadline += 1
        if fault and sent >= fault:
            latencies_after.append(took)
            statuses_after[status] += 1
            if status == 200 and (first_ok_after is None or done < first_ok_after):
                first_ok_after = done
        else:
            latencies_before.append(took)
        answers.append((done, status))
        if fault and done >= fault and status != 200 and not 400 <= status < 500:
            last_failure_after = max(last_failure_after or 0, done)

    ledger = collections.defaultdict(collections.Counter)
    for line in open(ledger_path):
        if line.strip():
            identity, delta = line.split()
            ledger[identity][int(delta)] += 1

    lost = doubled = applied_doubtful = 0
    for identity in set(acked) | set(ledger):
        held, told, maybe = ledger[identity], acked[identity], doubtful[identity]
        lost += sum((told - held).values())
        extra = held - told
        applied_doubtful += sum((extra & maybe).values())
        doubled += sum((extra - maybe).values())

    figures = {
        "acknowledged": sum(sum(c.values()) for c in acked.values()),
        "lost": lost,
        "doubled": doubled,
        "in_doubt": sum(sum(c.values()) for c in doubtful.values()),
        "in_doubt_applied": applied_doubtful,
        "refused": refused,
        "slowest_ms": slowest,
        "over_deadline": over_deadline,
        "p99_before_ms": percentile(latencies_before, 0.99),
    }
    if fault:
        figures["first_200_after_fault_ms"] = first_ok_after - fault if first_ok_after else "never"
        figures["failures_end_after_fault_ms"] = last_failure_after - fault if last_failure_after else 0
        # Recovered: the first 200 after the last failure (a request already inside the
        # old primary may still be answered 200 just after the fault).
        steady = [done for done, status in answers if status == 200 and done >= (last_failure_after or fault)]
        figures["recovered_after_fault_ms"] = min(steady) - fault if steady else "never"
        figures["answers_after_fault"] = ",".join(
            "%s:%d" % ({0: "conn-failed", -1: "hung"}.get(s, s), n) for s, n in sorted(statuses_after.items()))
        figures["p99_after_ms"] = percentile(latencies_after, 0.99)
    print("SUMMARY " + " ".join("%s=%s" % item for item in figures.items()))
    recovered = not fault or not must_recover or figures["recovered_after_fault_ms"] != "never"
    sys.exit(0 if lost == 0 and doubled == 0 and recovered and figures["acknowledged"] > 0 else 1)


if __name__ == "__main__":
    main()
