#!/usr/bin/env python3
"""velqor-diag on the lab path, run inside the lab's client namespace by tests/lab/run.sh.

ZELK_LAB_HOPS lists the path's addresses and ZELK_LAB_LOSS_TTL the hop whose router drops
ZELK_LAB_LOSS_PCT percent of what passes it. Modes:
  root        the native command as root: JSON and assessment text, exit status by verdict
  wine        the Windows console program under Wine: the assessment with CR LF line ends
  open        as a user without privileges, with net.ipv4.ping_group_range open
  closed      the same with the range closed: exit 2 and what to change
"""
import json
import os
import subprocess
import sys

NATIVE = "build/native/velqor-diag"
WINDOWS = "build/windows/velqor-diag.exe"
HOPS = os.environ["ZELK_LAB_HOPS"].split(",")
LOSS_TTL = int(os.environ["ZELK_LAB_LOSS_TTL"])
DEST = HOPS[-1]
ENV = dict(os.environ, ZELK_HOME_PREFIXES="198.51.100.0/30", ZELK_HOME_ASNS="64500", ZELK_HOME_NAME="Velqor", ZELK_CGNAT="100.64.0.0/10",
           ZELK_UPDATE_URL="", TG_TOKEN="", TG_CHAT="")
OWNERS = ["Client side", "Client side", "TRANSITCO-ISP Example Access ISP (AS64496)",
          "TRANSITCO-ISP Example Access ISP (AS64496)", "Velqor", "CARRIER-X Example Transit (AS64510)",
          "DEST-NET Example Destination (AS64511)"]
HEADER = "VELQOR PATH DIAGNOSTIC — ASSESSMENT RESULT"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def run(cmd, timeout=180):
    started = subprocess.run(cmd, env=ENV, capture_output=True, timeout=timeout)
    return started.returncode, started.stdout.decode("utf-8"), started.stderr.decode("utf-8")


def root():
    # Long enough that the dropping hop loses probes in practice: 40 sweeps at 20 % leave none
    # lost with a chance of 1 in 7,000.
    code, out, err = run([NATIVE, "--json", "--duration", "60s", DEST])
    doc = json.loads(out)
    hops = doc["hops"]
    print("hops:", [(h["address"], h["owner"], h["loss"]) for h in hops], "verdict:", doc["verdict"]["text"])
    check(doc["target"] == DEST and doc["reached"], "target and reached: %r" % doc)
    check([h["address"] for h in hops] == HOPS, "addresses: %r" % [h["address"] for h in hops])
    check([h["owner"] for h in hops] == OWNERS, "owners: %r" % [h["owner"] for h in hops])
    check(all(h["loss"] == 0 for h in hops[:LOSS_TTL - 1]), "no loss before the dropping hop")
    check(all(h["loss"] > 0 for h in hops[LOSS_TTL - 1:]), "loss from the dropping hop on")
    # Before the destination is known a sweep may end early (three misses in a row behind the lossy
    # hop), so the last hops may miss a probe or two of those first sweeps.
    check(all(hops[0]["sent"] - 3 <= h["sent"] <= hops[0]["sent"] and h["sent"] >= 30 for h in hops),
          "every hop probed in every sweep once the destination is known: %r" % [h["sent"] for h in hops])
    # Replies on loopback-like lab links arrive in well under a millisecond: kept at that precision.
    check(all(0 < h["best"] < 5 for h in hops), "sub-millisecond round trips: %r" % [h["best"] for h in hops])
    check(doc["verdict"]["key"] == "ISP", "verdict: %r" % doc["verdict"])
    check(doc["quality"]["loss"] == "POOR", "loss grade: %r" % doc["quality"])
    check("Hop %d (%s — %s)" % (LOSS_TTL, HOPS[LOSS_TTL - 1], OWNERS[LOSS_TTL - 1]) in doc["lossExplanation"],
          "loss explanation: %r" % doc["lossExplanation"])
    check(code == 1, "exit status for a problem: %d (%s)" % (code, err))

    code, out, err = run([NATIVE, "--duration", "8s", DEST])
    check(out.startswith(HEADER + "\n====="), "assessment header: %r" % out[:80])
    check("\r" not in out, "line feeds only")
    check("\nOVERALL ASSESSMENT\n" in out and "\nRECOMMENDATION\n" in out, "assessment sections")
    healthy = "\nOVERALL ASSESSMENT\nHEALTHY — " in out
    check(code == (0 if healthy else 1), "exit status %d for %s" % (code, "healthy" if healthy else "a problem"))
    check(err == "", "nothing on standard error: %r" % err)

    code, out, err = run([NATIVE, "--duration", "5s", "no-such-name.zelk.test"])
    check(code == 2 and err == 'velqor-diag: could not resolve "no-such-name.zelk.test"\n',
          "unknown host: %d %r" % (code, err))


def wine():
    code, out, err = run(["wine", WINDOWS, "--no-asn", "--duration", "8s", DEST])
    check(out.startswith(HEADER + "\r\n====="), "assessment header: %r" % out[:80])
    check(out.count("\r\n") == out.count("\n"), "CR LF line ends throughout")
    check("Target: %s\r\n" % DEST in out and "\r\nRECOMMENDATION\r\n" in out, "assessment sections")
    check(code in (0, 1), "exit status %d (%s)" % (code, err))


def unprivileged(open_range):
    code, out, err = run([NATIVE, "--json", "--no-asn", "--duration", "4s", DEST])
    if open_range:
        doc = json.loads(out) if out else {}
        check(code in (0, 1) and [h["address"] for h in doc.get("hops", [])] == HOPS,
              "unprivileged run: %d %r %r" % (code, out[:200], err))
    else:
        check(code == 2 and out == "", "no socket: exit %d, output %r" % (code, out[:200]))
        check(err.startswith("velqor-diag: cannot send ICMP probes: ") and "ping_group_range" in err
              and err.count("\n") == 1, "one line that says what to change: %r" % err)


mode = sys.argv[1]
{"root": root, "wine": wine, "open": lambda: unprivileged(True), "closed": lambda: unprivileged(False)}[mode]()
print("cli_lab %s: %s" % (mode, "FAILED" if failures else "passed"))
sys.exit(1 if failures else 0)
