#!/usr/bin/env python3
"""velqor-diag -46 on the lab's host of both families (split.zelk.test), run inside the lab's client
namespace by tests/lab/both.sh, one case per call:

  clean      no fault: BOTH_CLEAN, exit 0; the two families' requests interleave on the wire and
             the run takes the duration of one run
  v6transit  ICMPv6 lost at x5, where the IPv6 path leaves the IPv4 one: IPV6_AT_FAULT, x5's network
             named, IPv4 clean, exit 1
  shared     both families lost at r4, a hop they share: SAME_NETWORK, exit 1
  v6silent   the host drops every ICMPv6 echo request: IPV6_UNREACHABLE, exit 1
  onefamily  a host with IPv6 addresses only: that family's run alone, and one line that says so

Every document is checked against doc/velqor-diag.schema.json.
"""
import json
import os
import socket
import struct
import subprocess
import sys
import threading
import time

import jsonschema

NATIVE = "build/native/velqor-diag"
HOST = "split.zelk.test"
ENV = dict(os.environ, ZELK_HOME_PREFIXES="198.51.100.0/30", ZELK_HOME_ASNS="64500", ZELK_HOME_NAME="Velqor",
           ZELK_CGNAT="100.64.0.0/10", ZELK_UPDATE_URL="", TG_TOKEN="", TG_CHAT="", ZELK_COLLECT_URL="")
HOPS4 = ["192.168.77.1", "100.64.7.1", "203.0.113.1", "203.0.113.5", "198.51.100.1", "198.18.0.1", "192.0.2.20"]
HOPS6 = ["fd00:77::1", "2001:db8:64::1", "2001:db8:113::1", "2001:db8:113:5::1", "2001:db8:51::1", "2001:db8:55::2",
         "2001:db8:2:20::20"]
V6_TRANSIT = "V6-TRANSIT Example IPv6 Transit (AS64520)"
ISP = "TRANSITCO-ISP Example Access ISP (AS64496)"
SCHEMA = json.load(open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "doc",
                                     "velqor-diag.schema.json"), encoding="utf-8"))
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def run(args, seconds):
    started = time.monotonic()
    p = subprocess.run([NATIVE, "-46", "--json", "--duration", "%ds" % seconds] + args + [HOST], env=ENV,
                       capture_output=True, timeout=seconds + 60)
    took = time.monotonic() - started
    doc = json.loads(p.stdout.decode("utf-8"))
    try:
        jsonschema.Draft202012Validator(SCHEMA).validate(doc)
    except jsonschema.ValidationError as e:
        check(False, "not as the schema says: %s at %s" % (e.message, list(e.absolute_path)))
    for fam in ("ipv4", "ipv6"):
        r = doc[fam]
        print("%s:" % fam, [(h["address"], h["loss"]) for h in r["hops"]], r["verdict"]["key"])
    print("comparison:", doc["comparison"]["text"])
    return p.returncode, doc, took


def paths_as_built(doc):
    check([h["address"] for h in doc["ipv4"]["hops"]] == HOPS4, "IPv4 hops: %r" % doc["ipv4"]["hops"])
    six = [h["address"] for h in doc["ipv6"]["hops"]]
    # A silent destination leaves its hop out or unanswered.
    check(six == HOPS6 or six[:6] == HOPS6[:6], "IPv6 hops: %r" % six)
    parting = doc["comparison"].get("parting")
    check(parting == {"ipv4": "CARRIER-X Example Transit (AS64510)", "ipv6": V6_TRANSIT},
          "the paths part at r5: %r" % parting)


class Sniffer:
    """Echo requests leaving the client, by family, in the order they left."""

    def __init__(self, ifname):
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.ntohs(0x0003))
        self.sock.bind((ifname, 0))
        self.sock.settimeout(0.2)
        self.seen = []
        self.stop = False
        self.thread = threading.Thread(target=self.loop)
        self.thread.start()

    def loop(self):
        while not self.stop:
            try:
                frame, meta = self.sock.recvfrom(2048)
            except socket.timeout:
                continue
            if meta[2] != socket.PACKET_OUTGOING:
                continue
            kind = struct.unpack("!H", frame[12:14])[0]
            if kind == 0x0800 and frame[23] == 1 and frame[14 + (frame[14] & 15) * 4] == 8:
                self.seen.append((time.monotonic(), 4))
            elif kind == 0x86DD and frame[20] == 58 and frame[54] == 128:
                self.seen.append((time.monotonic(), 6))

    def done(self):
        self.stop = True
        self.thread.join()
        return self.seen


def clean():
    seconds = 15
    sniff = Sniffer("up0")
    code, doc, took = run([], seconds)
    seen = sniff.done()
    paths_as_built(doc)
    check(doc["comparison"]["key"] == "BOTH_CLEAN", "verdict: %r" % doc["comparison"])
    check(code == 0, "exit status: %d" % code)
    # At the same time: the two families' requests span the same time, not one after the other, and
    # the wire switches between them many times, not once.
    span = {f: [t for t, g in seen if g == f] for f in (4, 6)}
    print("requests: IPv4 %d, IPv6 %d, family switches %d, run took %.1f s for %d s"
          % (len(span[4]), len(span[6]), sum(1 for a, b in zip(seen, seen[1:]) if a[1] != b[1]), took, seconds))
    check(span[4] and span[6], "both families sent")
    if span[4] and span[6]:
        check(abs(span[4][0] - span[6][0]) < 1 and abs(span[4][-1] - span[6][-1]) < 1,
              "the families' requests span the same time: IPv4 %.1f-%.1f s, IPv6 %.1f-%.1f s"
              % (span[4][0] - seen[0][0], span[4][-1] - seen[0][0], span[6][0] - seen[0][0], span[6][-1] - seen[0][0]))
    switches = sum(1 for a, b in zip(seen, seen[1:]) if a[1] != b[1])
    check(switches >= seconds, "the families interleave: %d switches" % switches)
    check(took < seconds * 1.5, "a run of both takes one run's time: %.1f s for %d s" % (took, seconds))


def v6transit():
    code, doc, _ = run([], 45)
    paths_as_built(doc)
    c = doc["comparison"]
    check(c["key"] == "IPV6_AT_FAULT", "verdict: %r" % c)
    check("from hop 6 (2001:db8:55::2 — %s)" % V6_TRANSIT in c["text"], "where: %r" % c["text"])
    check(("tell %s about the IPv6 path" % V6_TRANSIT) in c["advice"], "whom to tell: %r" % c["advice"])
    check(doc["ipv4"]["verdict"]["key"] == "HEALTHY", "IPv4 clean: %r" % doc["ipv4"]["verdict"])
    check(all(h["loss"] == 0 for h in doc["ipv4"]["hops"]), "no IPv4 loss")
    check(("Hop 6 (2001:db8:55::2 — %s)" % V6_TRANSIT) in doc["ipv6"]["lossExplanation"],
          "IPv6 loss explained at x5: %r" % doc["ipv6"]["lossExplanation"])
    check(code == 1, "exit status: %d" % code)


def shared():
    code, doc, _ = run([], 45)
    paths_as_built(doc)
    c = doc["comparison"]
    check(c["key"] == "SAME_NETWORK", "verdict: %r" % c)
    check(("in the same network, %s (IPv4 from hop 4, IPv6 from hop 4)" % ISP) in c["text"], "where: %r" % c["text"])
    for fam, hops in (("ipv4", HOPS4), ("ipv6", HOPS6)):
        check(("Hop 4 (%s — %s)" % (hops[3], ISP)) in doc[fam]["lossExplanation"],
              "%s loss explained at r4: %r" % (fam, doc[fam]["lossExplanation"]))
    check(code == 1, "exit status: %d" % code)


def v6silent():
    code, doc, _ = run([], 20)
    paths_as_built(doc)
    c = doc["comparison"]
    check(c["key"] == "IPV6_UNREACHABLE", "verdict: %r" % c)
    check(("its last answer came from hop 6, %s" % V6_TRANSIT) in c["text"], "where: %r" % c["text"])
    check(not doc["ipv6"]["reached"] and doc["ipv4"]["reached"], "reached: %r %r"
          % (doc["ipv4"]["reached"], doc["ipv6"]["reached"]))
    check(code == 1, "exit status: %d" % code)


def onefamily():
    p = subprocess.run([NATIVE, "-46", "--json", "--duration", "3s", "dest6.zelk.test"], env=ENV, capture_output=True,
                       timeout=60)
    doc = json.loads(p.stdout.decode("utf-8"))
    jsonschema.Draft202012Validator(SCHEMA).validate(doc)
    check(doc["family"] == "IPv6" and doc["address"] == "2001:db8:2::10" and "comparison" not in doc,
          "the IPv6 run alone: %r" % {k: doc.get(k) for k in ("family", "address")})
    check(p.stderr.decode() == "velqor-diag: -46: the host has IPv6 addresses only; IPv6 alone is traced\n",
          "one line: %r" % p.stderr)
    check(p.returncode == 0, "exit status: %d" % p.returncode)


if __name__ == "__main__":
    {"clean": clean, "v6transit": v6transit, "shared": shared, "v6silent": v6silent,
     "onefamily": onefamily}[sys.argv[1]]()
    if failures:
        print("%s: %d check(s) failed" % (sys.argv[1], len(failures)))
        sys.exit(1)
    print("%s: passed" % sys.argv[1])
