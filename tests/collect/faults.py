#!/usr/bin/python3
"""The collector under faults, with clients that keep a refused report and send it again:

    faults.py COLLECTOR kill DB          kill -9 while 16 clients post; after a restart every report
                                         answered 201 is stored, and in the end every report once
    faults.py COLLECTOR pg-stop URI DIR  PostgreSQL (the cluster in DIR) stops while clients post: 503
                                         at once, never 500 or a hang; once it is back the re-sent
                                         reports are stored once each"""
import collections
import datetime
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import seed  # noqa: E402
from collector import Collector, ResendingClient  # noqa: E402

CLIENTS = 16
# One token posts the whole load here, far more than an installation may in an hour.
UNLIMITED = ("--reports-per-token", "0")


def fail(why):
    print("FAILED: " + why, file=sys.stderr)
    sys.exit(1)


def stored_runs(collector, user, token, start):
    """Report id -> how many runs the store holds for it, over the seeded day."""
    counts = collections.Counter()
    for hour in range(24):
        runs = collector.get_json("/v1/runs", user, token, since=str(start + hour * 3600),
                                  until=str(start + (hour + 1) * 3600), limit="1000")["runs"]
        if len(runs) >= 1000:
            fail("more runs in an hour than one page holds")
        counts.update(r["report"] for r in runs)
    return counts


def check_once_each(collector, user, token, docs, start, must_have):
    counts = stored_runs(collector, user, token, start)
    want = {d["id"]: len(seed.family_runs(d)) for d in docs}
    missing = [i for i in must_have if counts[i] == 0]
    if missing:
        fail("%d reports answered 201 are not in the store, e.g. %s" % (len(missing), missing[0]))
    wrong = [i for i, n in counts.items() if n != want.get(i)]
    if wrong:
        fail("%d reports are stored with the wrong number of runs (twice?), e.g. %s" % (len(wrong), wrong[0]))
    return counts


def post_all(clients, docs, on_count):
    """Each client posts its share on a thread of its own; on_count(n) hears every answer."""
    done = [0]
    lock = threading.Lock()

    def run(client, part):
        for d in part:
            client.send(d)
            with lock:
                done[0] += 1
                on_count(done[0])
    threads = [threading.Thread(target=run, args=(c, docs[i::len(clients)])) for i, c in enumerate(clients)]
    for t in threads:
        t.start()
    return threads


def kill_test(binary, db, scratch):
    start = int(datetime.datetime(2026, 12, 14, tzinfo=datetime.timezone.utc).timestamp())
    docs = seed.documents(start, 900, seed=31)
    c = Collector(binary, db, os.path.join(scratch, "kill.log"), args=UNLIMITED)
    token, viewer = c.token("desk-kill"), c.viewer("support")
    c.start()
    clients = [ResendingClient(c, token) for _ in range(CLIENTS)]
    killed = threading.Event()

    def kill_at(n):
        if n == 400 and not killed.is_set():
            killed.set()
            c.kill9()
    threads = post_all(clients, docs, on_count=kill_at)
    for t in threads:
        t.join()
    if not killed.is_set():
        fail("the load ended before the kill")
    if any(cl.odd for cl in clients):
        fail("answers other than 200, 201 and 503: %s" % [cl.odd for cl in clients])
    created = [i for cl in clients for i in cl.created]
    print("killed with %d reports answered 201" % len(created))
    c.start()
    check_once_each(c, "support", viewer, docs, start, created)
    for cl in clients:
        cl.resend()
    counts = check_once_each(c, "support", viewer, docs, start, [d["id"] for d in docs])
    if len(counts) != len(docs):
        fail("%d of %d reports stored after the re-sending" % (len(counts), len(docs)))
    c.stop()
    print("kill -9: every report answered 201 survived; after re-sending all %d are stored once" % len(docs))


def pg_ctl(pg_dir, *args):
    cmd = ["/usr/lib/postgresql/15/bin/pg_ctl", "-D", os.path.join(pg_dir, "data"), *args]
    if os.getuid() == 0:
        cmd = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", *cmd]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def pg_stop_test(binary, uri, pg_dir, scratch):
    start = int(datetime.datetime(2026, 12, 13, tzinfo=datetime.timezone.utc).timestamp())
    docs = seed.documents(start, 600, seed=41)
    c = Collector(binary, uri, os.path.join(scratch, "pg-stop.log"), args=UNLIMITED)
    token, viewer = c.token("desk-pg"), c.viewer("support-pg")
    c.start()
    clients = [ResendingClient(c, token) for _ in range(8)]
    statuses = collections.Counter()
    slowest = [0.0]
    lock = threading.Lock()
    # Every answer is timed: while the database is gone it must come at once.
    for cl in clients:
        send = cl.send

        def timed(doc, send=send):
            t = time.time()
            status = send(doc)
            with lock:
                statuses[status] += 1
                slowest[0] = max(slowest[0], time.time() - t)
            return status
        cl.send = timed
    stopped = threading.Event()

    def stop_at(n):
        if n == 150 and not stopped.is_set():
            stopped.set()
            pg_ctl(pg_dir, "-m", "fast", "-w", "stop")
    threads = post_all(clients, docs, on_count=stop_at)
    for t in threads:
        t.join()
    print("answers while PostgreSQL stopped: %s; slowest %.2f s" % (dict(statuses), slowest[0]))
    odd = [s for cl in clients for s in cl.odd] + [s for s in statuses if s not in (200, 201, 503, None)]
    if odd:
        fail("answers other than 200, 201 and 503: %s" % odd)
    if statuses[503] == 0:
        fail("no 503 while the database was down")
    if slowest[0] > 10:
        fail("an answer took %.1f s" % slowest[0])
    status, headers, _ = c.post_report(token, docs[-1])
    if status != 503 or headers["Retry-After"] is None:
        fail("with the database down a report gets %s without Retry-After" % status)
    if c.request("GET", "/v1/health")[0] != 503:
        fail("the health check does not see the database down")
    pg_ctl(pg_dir, "-l", os.path.join(pg_dir, "server.log"), "-w", "start")
    if c.request("GET", "/v1/health")[0] != 200:
        fail("the health check does not see the database back")
    for cl in clients:
        cl.resend()
    counts = check_once_each(c, "support-pg", viewer, docs, start, [d["id"] for d in docs])
    if len(counts) != len(docs):
        fail("after PostgreSQL came back the store holds %d of %d reports" % (len(counts), len(docs)))
    c.stop()
    print("PostgreSQL stopped: 503 at once, and all %d re-sent reports stored once" % len(docs))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    binary, what = os.path.abspath(sys.argv[1]), sys.argv[2]
    scratch = tempfile.mkdtemp(prefix="zelk-collect-faults-")
    try:
        if what == "kill":
            kill_test(binary, sys.argv[3], scratch)
        elif what == "pg-stop":
            pg_stop_test(binary, sys.argv[3], sys.argv[4], scratch)
        else:
            sys.exit(__doc__)
    finally:
        if os.environ.get("ZELK_KEEP_LOGS") is None:
            subprocess.run(["rm", "-rf", scratch])
        else:
            print("logs kept in " + scratch)


if __name__ == "__main__":
    main()
