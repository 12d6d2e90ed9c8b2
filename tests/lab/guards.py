#!/usr/bin/env python3
"""Checks of tests/lab/guards.sh, run inside the lab's client namespace as root. Each mode runs
velqor-diag twice at once: as root (a raw socket) and as an unprivileged user (a ping socket, the
namespace's ping_group_range open).

  spoof SECONDS  the destination drops DROP percent of its requests while a spoofer forges echo
                 replies from it: the hops, the destination's loss and the verdict are the path's own
  late SECONDS   hop 1's time-exceeded answers come back late now and then: every probe the run
                 counts at hop 1 left the host, and the loss it reports is the late share
"""
import json
import math
import os
import re
import subprocess
import sys

NATIVE = os.environ.get("ZELK_DIAG", "build/native/velqor-diag")
HOPS = ["192.168.77.1", "100.64.7.1", "203.0.113.1", "203.0.113.5", "198.51.100.1", "198.18.0.1", "192.0.2.10"]
DEST = HOPS[-1]
NOBODY = 65534
UNPRIVILEGED = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--inh-caps=-all",
                "--bounding-set=-all"]
ENV = dict(os.environ, ZELK_HOME_PREFIXES="198.51.100.0/30", ZELK_HOME_ASNS="64500", ZELK_HOME_NAME="Velqor",
           ZELK_CGNAT="100.64.0.0/10", ZELK_UPDATE_URL="", TG_TOKEN="", TG_CHAT="")
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def binomial_interval(n, p, confidence=0.9999):
    """Exact two-sided interval for the number of losses out of n at rate p."""
    pmf = [math.exp(math.lgamma(n + 1) - math.lgamma(k + 1) - math.lgamma(n - k + 1) + k * math.log(p) +
                    (n - k) * math.log(1 - p)) for k in range(n + 1)]
    tail, acc, lo, hi = (1 - confidence) / 2, 0.0, 0, n
    for k in range(n + 1):
        acc += pmf[k]
        if acc > tail:
            lo = k
            break
    acc = 0.0
    for k in range(n, -1, -1):
        acc += pmf[k]
        if acc > tail:
            hi = k
            break
    return lo, hi


def both_runs(seconds):
    """velqor-diag as root and as nobody at the same time; their exit statuses and documents."""
    cmd = [NATIVE, "--json", "--no-asn", "--duration", "%ds" % seconds, DEST]
    runs = {"root": subprocess.Popen(cmd, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE),
            "ping": subprocess.Popen(UNPRIVILEGED + cmd, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE)}
    out = {}
    for who, p in runs.items():
        stdout, stderr = p.communicate(timeout=seconds + 120)
        try:
            doc = json.loads(stdout)
        except ValueError:
            doc = {"hops": [], "verdict": {}}
            check(False, "%s: no JSON (exit %d): %r" % (who, p.returncode, stderr.decode()))
        out[who] = (p.returncode, doc)
    return out


def spoof(seconds, drop):
    for who, (code, doc) in both_runs(seconds).items():
        hops = doc["hops"]
        print(who, [(h["address"], h["sent"], h["received"]) for h in hops], doc["verdict"].get("key"), "exit", code)
        check([h["address"] for h in hops] == HOPS, "%s: the path's own hops: %r" % (who, [h["address"] for h in hops]))
        check(all(h["received"] == h["sent"] for h in hops[:-1]), "%s: no loss before the destination" % who)
        if len(hops) == len(HOPS):
            dest = hops[-1]
            lo, hi = binomial_interval(dest["sent"], drop / 100)
            lost = dest["sent"] - dest["received"]
            check(lo <= lost <= hi, "%s: destination lost %d of %d, outside %d..%d for %d%%" %
                  (who, lost, dest["sent"], lo, hi, drop))
        check(doc["verdict"].get("key") == "DESTINATION" and code == 1,
              "%s: verdict %r, exit %d" % (who, doc["verdict"], code))


COUNTERS = """
table ip zelkcount {
  chain out {
    type filter hook output priority 0; policy accept;
    ip ttl 1 icmp type echo-request meta skuid 0 counter
    ip ttl 1 icmp type echo-request meta skuid %d counter
  }
}
""" % NOBODY


def late(seconds, share):
    subprocess.run(["nft", "-f", "-"], input=COUNTERS.encode(), check=True)
    runs = both_runs(seconds)
    listed = subprocess.run(["nft", "list", "table", "ip", "zelkcount"], capture_output=True, check=True).stdout
    subprocess.run(["nft", "delete", "table", "ip", "zelkcount"], check=True)
    left = [int(n) for n in re.findall(rb"counter packets (\d+)", listed)]
    for who, on_wire in zip(("root", "ping"), left):
        code, doc = runs[who]
        if not doc["hops"]:
            continue
        hop1 = doc["hops"][0]
        lost = hop1["sent"] - hop1["received"]
        lo, hi = binomial_interval(on_wire, share / 100)
        print("%s: hop 1 sent %d, received %d; %d requests with TTL 1 left the host; expected loss %d..%d" %
              (who, hop1["sent"], hop1["received"], on_wire, lo, hi))
        check(hop1["sent"] == on_wire, "%s: counted %d probes at hop 1, %d left the host" % (who, hop1["sent"], on_wire))
        check(lo <= lost <= hi, "%s: hop 1 lost %d of %d, outside %d..%d for %d%% late" %
              (who, lost, hop1["sent"], lo, hi, share))
        check(all(h["received"] == h["sent"] for h in doc["hops"][1:]), "%s: no loss behind hop 1" % who)


mode, seconds, percent = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
{"spoof": spoof, "late": late}[mode](seconds, percent)
print("guards %s: %s" % (mode, "FAILED" if failures else "passed"))
sys.exit(1 if failures else 0)
