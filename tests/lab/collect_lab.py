#!/usr/bin/env python3
"""velqor-diag posting its reports to a real velqor-collect, both in the lab's client namespace
(tests/lab/collect.sh; r3 drops a fifth of the echo requests, so loss begins at hop 3):

  - a run's document is stored once, with the id the command printed, and its onset is hop 3 of
    the ISP's network, on the link from the CGNAT hop;
  - with the collector down, two runs exit 3 with one line each and keep their documents in the
    spool beside the settings; once it is up again, the next run sends them: each arrives once.

Usage: collect_lab.py VELQOR_COLLECT SCRATCH
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "collect"))
from collector import Collector  # noqa: E402

NATIVE = os.path.abspath("build/native/velqor-diag")
HOST = "dest.zelk.test"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def main(binary, scratch):
    collector = Collector(binary, os.path.join(scratch, "reports.db"), os.path.join(scratch, "collect.log")).start()
    token = collector.token("lab-desk")
    viewer = collector.viewer("support")
    env = dict(os.environ, ZELK_HOME_PREFIXES="198.51.100.0/30", ZELK_HOME_ASNS="64500", ZELK_HOME_NAME="Velqor",
               ZELK_CGNAT="100.64.0.0/10", ZELK_UPDATE_URL="", TG_TOKEN="", TG_CHAT="", ZELK_REPORTER="lab-desk",
               ZELK_COLLECT_URL="http://127.0.0.1:%d/v1/reports" % collector.port, ZELK_COLLECT_TOKEN=token)
    # The spool is kept beside the settings file of the working directory.
    work = os.path.join(scratch, "desk")
    os.makedirs(work)
    open(os.path.join(work, "zelk-monitor.conf"), "w").close()
    spool = os.path.join(work, "zelk-spool")

    def diag(seconds):
        p = subprocess.run([NATIVE, "--json", "--duration", "%ds" % seconds, HOST], env=env, cwd=work,
                           capture_output=True, timeout=seconds + 60)
        return p.returncode, json.loads(p.stdout.decode()), p.stderr.decode()

    def runs():
        # The day up to now (the API reads at most 31 days): the lab's runs start now.
        return collector.get_json("/v1/runs", "support", viewer, reporter="lab-desk", limit="1000")["runs"]

    code, doc, err = diag(30)
    check(code == 1 and err == "", "a run with loss, posted: %d %r" % (code, err))
    stored = runs()
    print("stored:", [(r["report"], r.get("onset")) for r in stored])
    check([r["report"] for r in stored] == [doc["id"]], "the document stored once: %r" % stored)
    onset = stored[0].get("onset") if stored else None
    check(onset is not None and onset["hop"] == 3 and onset["asn"] == "64496" and
          onset["link"] == {"from": "100.64.7.1", "to": "203.0.113.1"}, "its onset: %r" % onset)
    check(not os.path.exists(spool) or not os.listdir(spool), "nothing kept")

    collector.stop()
    kept = []
    for _ in range(2):
        code, doc, err = diag(4)
        kept.append(doc["id"])
        check(code == 3, "exit status with the collector down: %d" % code)
        check(err == "velqor-diag: collector: connection refused; the report is kept and sent again after the next "
                     "run\n", "one line: %r" % err)
    check(len(os.listdir(spool)) == 2, "two documents kept: %r" % os.listdir(spool))
    for name in os.listdir(spool):
        check(token not in open(os.path.join(spool, name), encoding="utf-8").read(), "no token in the spool")

    collector.start(collector.port)
    code, doc, err = diag(4)
    check(code in (0, 1) and err == "", "the collector back: %d %r" % (code, err))
    ids = [r["report"] for r in runs()]
    want = kept + [doc["id"]] + [r["report"] for r in stored]
    check(sorted(ids) == sorted(want), "every report once: %r, wanted %r" % (ids, want))
    check(not os.listdir(spool), "the spool emptied: %r" % os.listdir(spool))
    collector.stop()


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
    except Exception as e:  # noqa: BLE001 - reported as a failure with its cause
        failures.append(repr(e))
        print("FAILED:", repr(e))
    if failures:
        print("collector in the lab: %d check(s) failed" % len(failures))
        sys.exit(1)
    print("collector in the lab: passed")
