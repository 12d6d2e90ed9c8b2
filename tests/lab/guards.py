#!/usr/bin/env python3
"""Checks of tests/lab/guards.sh, run inside the lab's client namespace as root. Each mode runs
velqor-diag at once as root (a raw socket) and as an unprivileged user (a ping socket, the
namespace's ping_group_range open).

  spoof SECONDS DROP   the destination drops DROP percent of its requests while a spoofer forges echo
                       replies from it: the hops, the destination's loss and the verdict are the path's
                       own, also for the destination written as an IPv4-mapped IPv6 literal
  late SECONDS SHARE   hop 1's time-exceeded answers come back late now and then: every probe the run
                       counts at hop 1 left the host, and the loss it reports is the late share
  forged SECONDS 100   the destination drops every request while a router on the path answers each one
                       with a time exceeded and an unreachable "from" the destination, quoting it with
                       its data zeroed; both families: the destination stays unreached, as without them
  flood SECONDS DROP   a router floods the client with time exceeded errors quoting its ping sockets'
                       identifiers but another destination (ZELK_FLOODER in the namespace ZELK_ROUTER),
                       while the third hop drops DROP percent; both families: every hop's loss is the
                       path's own, and every probe counted at hop 1 left the host
  balanced SECONDS DROP  the load-balanced hop (lab.sh), its branch lba dropping DROP percent: a run keeps
                       one flow (one responder at the hop, its loss that branch's, 0 or DROP, never a
                       mixture), runs take either branch; behind per-packet balancing both routers show,
                       each with its own counts, and the loss is the mixture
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
HOPS6 = ["fd00:77::1", "2001:db8:64::1", "2001:db8:113::1", "2001:db8:113:5::1", "2001:db8:51::1", "2001:db8:18::1",
         "2001:db8:2::10"]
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


def start_runs(seconds, targets):
    """velqor-diag as root and as nobody at the same time for each target (name: arguments)."""
    runs = {}
    for name, args in targets.items():
        cmd = [NATIVE, "--json", "--no-asn", "--duration", "%ds" % seconds] + args
        runs["root " + name] = subprocess.Popen(cmd, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        runs["ping " + name] = subprocess.Popen(UNPRIVILEGED + cmd, env=ENV, stdout=subprocess.PIPE,
                                                stderr=subprocess.PIPE)
    return runs


def finished(runs, seconds):
    """Their exit statuses and documents."""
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


def both_runs(seconds):
    runs = finished(start_runs(seconds, {"": [DEST]}), seconds)
    return {who.strip(): result for who, result in runs.items()}


def spoof(seconds, drop):
    # The destination written as an IPv4-mapped IPv6 literal is probed and found as the IPv4 address.
    mapped = subprocess.Popen([NATIVE, "--json", "--no-asn", "--duration", "%ds" % seconds, "::ffff:" + DEST], env=ENV,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    runs = both_runs(seconds)
    runs["mapped"] = finished({"mapped": mapped}, seconds)["mapped"]
    check(runs["mapped"][1].get("target") == "::ffff:" + DEST and runs["mapped"][1].get("address") == DEST,
          "mapped: typed as it was, probed as %s: %r" % (DEST, {k: runs["mapped"][1].get(k) for k in ("target", "address")}))
    for who, (code, doc) in runs.items():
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


def forged(seconds, drop):
    runs = finished(start_runs(seconds, {"v4": ["-4", DEST], "v6": ["-6", HOPS6[-1]]}), seconds)
    for who, (code, doc) in runs.items():
        routers = (HOPS6 if who.endswith("v6") else HOPS)[:-1]
        hops = doc["hops"]
        print(who, [(h["address"], h["sent"], h["received"]) for h in hops], doc.get("reached"),
              doc["verdict"].get("key"), "exit", code)
        check(not doc.get("reached"), "%s: the destination, which dropped every request, reached" % who)
        check([h["address"] for h in hops] == routers and all(h["loss"] == 0 for h in hops),
              "%s: the routers alone, none lossy: %r" % (who, [(h["address"], h["loss"]) for h in hops]))
        check(doc["verdict"].get("key") == "HEALTHY" and code == 0,
              "%s: as without the forger, the path clean up to a destination that filters ICMP: %r, exit %d" %
              (who, doc["verdict"], code))


def ping_ids():
    """The identifiers of the unprivileged user's ping sockets, as any local user reads them."""
    ids = []
    for table in ("/proc/net/icmp", "/proc/net/icmp6"):
        for line in open(table).read().splitlines()[1:]:
            f = line.split()
            if len(f) > 7 and f[7] == str(NOBODY):
                ids.append(int(f[1].rsplit(":", 1)[1], 16))
    return ids


FLOOD_COUNTERS = """
table inet zelkcount {
  chain out {
    type filter hook output priority 0; policy accept;
    ip ttl 1 icmp type echo-request meta skuid 0 counter
    ip ttl 1 icmp type echo-request meta skuid %d counter
    ip6 hoplimit 1 icmpv6 type echo-request meta skuid 0 counter
    ip6 hoplimit 1 icmpv6 type echo-request meta skuid %d counter
  }
}
""" % (NOBODY, NOBODY)


def flood(seconds, drop):
    import time
    subprocess.run(["nft", "-f", "-"], input=FLOOD_COUNTERS.encode(), check=True)
    runs = start_runs(seconds, {"v4": ["-4", DEST], "v6": ["-6", HOPS6[-1]]})
    ids = []
    for _ in range(50):
        ids = ping_ids()
        if len(ids) >= 2:
            break
        time.sleep(0.1)
    check(len(ids) >= 2, "the ping sockets' identifiers: %r" % ids)
    flooder = subprocess.Popen(["ip", "netns", "exec", os.environ["ZELK_ROUTER"], os.environ["ZELK_FLOODER"],
                                str(seconds), "192.168.77.1", "192.168.77.2", "198.51.100.99", "fd00:77::1",
                                "fd00:77::2", "2001:db8:99::1"] + [str(i) for i in ids], stdout=subprocess.PIPE)
    results = finished(runs, seconds)
    print(flooder.communicate(timeout=30)[0].decode().strip())
    listed = subprocess.run(["nft", "list", "table", "inet", "zelkcount"], capture_output=True, check=True).stdout
    subprocess.run(["nft", "delete", "table", "inet", "zelkcount"], check=True)
    on_wire = dict(zip(("root v4", "ping v4", "root v6", "ping v6"),
                       [int(n) for n in re.findall(rb"counter packets (\d+)", listed)]))
    for who, (code, doc) in results.items():
        hops = doc["hops"]
        print(who, [(h["address"], h["sent"], h["received"]) for h in hops], "hop 1 on the wire:", on_wire.get(who))
        check(hops and hops[0]["sent"] == on_wire.get(who),
              "%s: counted %s probes at hop 1, %s left the host" % (who, hops and hops[0]["sent"], on_wire.get(who)))
        for i, h in enumerate(hops):
            p = drop / 100 if i >= 2 else 0.0
            lost = h["sent"] - h["received"]
            lo, hi = binomial_interval(h["sent"], p) if p > 0 else (0, 0)
            check(lo <= lost <= hi, "%s: hop %d lost %d of %d, outside %d..%d for %d%%" %
                  (who, i + 1, lost, h["sent"], lo, hi, p * 100))


BRANCHES = {"198.18.8.2": "lba", "198.18.9.2": "lbb", "2001:db8:18:8::2": "lba", "2001:db8:18:9::2": "lbb"}


def within(lost, sent, p):
    lo, hi = binomial_interval(sent, p) if p > 0 else (0, 0)
    return lo <= lost <= hi, (lo, hi)


def balanced(seconds, drop):
    """Rounds of four runs at once (both families, root and nobody) at the flow-hashed address, until
    both branches have been taken; the first round beside one run behind per-packet balancing."""
    targets = {"v4": ["-n", "203.0.113.130"], "v6": ["-n", "2001:db8:f0::130"]}
    spread = subprocess.Popen([NATIVE, "--json", "--no-asn", "-n", "--duration", "%ds" % seconds, "203.0.113.131"],
                              env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    taken = set()
    for round_ in range(4):
        for who, (code, doc) in finished(start_runs(seconds, targets), seconds).items():
            hops = doc["hops"]
            print(who, [(h["address"], h["sent"], h["received"], len(h["responders"])) for h in hops])
            check(len(hops) == 8 and all(len(h["responders"]) == 1 for h in hops),
                  "%s: one responder at every hop, the flow kept: %r" % (who, [[r["address"] for r in h["responders"]]
                                                                            for h in hops]))
            if len(hops) != 8:
                continue
            branch = BRANCHES.get(hops[6]["address"])
            check(branch is not None, "%s: hop 7 is one of the two routers: %r" % (who, hops[6]["address"]))
            taken.add(branch)
            for i, h in enumerate(hops):
                p = drop / 100 if i >= 6 and branch == "lba" else 0.0
                ok, bounds = within(h["sent"] - h["received"], h["sent"], p)
                check(ok, "%s: hop %d (branch %s) lost %d of %d, outside %r" %
                      (who, i + 1, branch, h["sent"] - h["received"], h["sent"], bounds))
        if round_ == 0:
            code, doc = finished({"spread": spread}, seconds)["spread"]
            hops = doc["hops"]
            if len(hops) >= 7:
                seventh = hops[6]
                print("per-packet balancing, hop 7:", seventh["sent"], seventh["received"],
                      [(r["address"], r["received"]) for r in seventh["responders"]])
                check(sorted(BRANCHES[r["address"]] for r in seventh["responders"]) == ["lba", "lbb"] and
                      sum(r["received"] for r in seventh["responders"]) == seventh["received"],
                      "per-packet balancing: both routers, each with its own count: %r" % seventh["responders"])
                ok, bounds = within(seventh["sent"] - seventh["received"], seventh["sent"], drop / 200)
                check(ok, "per-packet balancing: hop 7 lost %d of %d, outside %r for the mixture" %
                      (seventh["sent"] - seventh["received"], seventh["sent"], bounds))
            else:
                check(False, "per-packet balancing: the path: %r" % [h["address"] for h in hops])
        if taken == {"lba", "lbb"}:
            break
    print("branches taken:", sorted(taken))
    check(taken == {"lba", "lbb"}, "runs took both branches: %r" % sorted(taken))


mode, seconds, percent = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
{"spoof": spoof, "late": late, "forged": forged, "flood": flood, "balanced": balanced}[mode](seconds, percent)
print("guards %s: %s" % (mode, "FAILED" if failures else "passed"))
sys.exit(1 if failures else 0)
