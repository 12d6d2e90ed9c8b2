#!/usr/bin/env python3
"""velqor-diag on the lab path, run inside the lab's client namespace by tests/lab/run.sh.

ZELK_LAB_HOPS lists the path's addresses and ZELK_LAB_LOSS_TTL the hop whose router drops
ZELK_LAB_LOSS_PCT percent of what passes it. Modes:
  root        the native command as root: JSON and text, exit status by verdict, help and version
  wine        the Windows console program under Wine: CR LF line ends, help, version, exit statuses
  open        as a user without privileges, with net.ipv4.ping_group_range open
  closed      the same with the range closed: exit 2 and what to change
  quiet       in a namespace without routes: every probe fails, and the JSON still meets its schema
  six         over IPv6 (ZELK_LAB_HOPS6, ICMPv6 dropped from the same hop): an IPv6-only name with and
              without -6, a dual-stack name without a choice (IPv4, as before), with -6 and with the
              family setting

Every JSON document is checked against doc/velqor-diag.schema.json (Debian's python3-jsonschema).
"""
import json
import os
import re
import subprocess
import sys

import jsonschema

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
HOPS6 = [h for h in os.environ.get("ZELK_LAB_HOPS6", "").split(",") if h]
# Over IPv6 the customer's router answers from a unique-local address, and the ISP's first hop is public.
OWNERS6 = ["Client side"] + OWNERS[2:3] + OWNERS[2:]
HEADER = "VELQOR PATH DIAGNOSTIC — ASSESSMENT RESULT"
TABLE_HEAD = " Nr Hostname         Owner / Network           Loss%  Sent  Recv  Best  Avrg Worst  Last   Jit"
SCHEMA = json.load(open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "doc",
                                     "velqor-diag.schema.json"), encoding="utf-8"))
VERSION = re.search(r"project\([^)]* VERSION ([0-9.]+)", open(os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt"), encoding="utf-8").read()).group(1)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def run(cmd, timeout=180, env=None):
    started = subprocess.run(cmd, env=env or ENV, capture_output=True, timeout=timeout)
    return started.returncode, started.stdout.decode("utf-8"), started.stderr.decode("utf-8")


def valid(doc, what):
    try:
        jsonschema.Draft202012Validator(SCHEMA).validate(doc)
        return True
    except jsonschema.ValidationError as e:
        check(False, "%s: not as the schema says: %s at %s" % (what, e.message, list(e.absolute_path)))
        return False


def text_sections(out, end):
    """The hop table, a blank line, then the assessment."""
    check(out.startswith(TABLE_HEAD + end), "the hop table first: %r" % out[:120])
    check((end + end + HEADER + end + "=====") in out, "a blank line, then the assessment")


def options(program, end):
    """Help and version on standard output, exit 0; a zero duration is refused with one line."""
    code, out, err = run(program + ["--help"])
    check(code == 0 and out.startswith("usage: velqor-diag [-4 | -6] [--duration 5m] [--no-asn] [--json] [--send] HOST" + end)
          and ("  130  interrupted before the first probe was answered or lost" + end) in out and err == "",
          "--help: %d %r %r" % (code, out[-200:], err))
    check(out.count(end) == out.count("\n"), "--help line ends %r" % end)
    code, out, err = run(program + ["-h"])
    check(code == 0 and out.startswith("usage: "), "-h: %d %r" % (code, out[:80]))
    code, out, err = run(program + ["--version"])
    check(code == 0 and out == "velqor-diag " + VERSION + end and err == "", "--version: %d %r %r" % (code, out, err))
    code, out, err = run(program + ["--duration", "0s", DEST])
    check(code == 2 and out == "" and err.strip() == 'velqor-diag: bad duration "0s": the duration must be above zero',
          "zero duration: %d %r %r" % (code, out, err))


def root():
    # Long enough that the dropping hop loses probes in practice: 40 sweeps at 20 % leave none
    # lost with a chance of 1 in 7,000.
    code, out, err = run([NATIVE, "--json", "--duration", "60s", DEST])
    doc = json.loads(out)
    valid(doc, "the lab run (the destination's AS name came with hidden characters)")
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
    text_sections(out, "\n")
    check("\r" not in out, "line feeds only")
    check("\nOVERALL ASSESSMENT\n" in out and "\nRECOMMENDATION\n" in out, "assessment sections")
    healthy = "\nOVERALL ASSESSMENT\nHEALTHY — " in out
    check(code == (0 if healthy else 1), "exit status %d for %s" % (code, "healthy" if healthy else "a problem"))
    check(err == "", "nothing on standard error: %r" % err)

    code, out, err = run([NATIVE, "--duration", "5s", "no-such-name.zelk.test"])
    check(code == 2 and err == 'velqor-diag: could not resolve "no-such-name.zelk.test"\n',
          "unknown host: %d %r" % (code, err))
    options([NATIVE], "\n")


def wine():
    code, out, err = run(["wine", WINDOWS, "--no-asn", "--duration", "8s", DEST])
    text_sections(out, "\r\n")
    check(out.count("\r\n") == out.count("\n"), "CR LF line ends throughout")
    check("Target: %s\r\n" % DEST in out and "\r\nRECOMMENDATION\r\n" in out, "assessment sections")
    check(code in (0, 1), "exit status %d (%s)" % (code, err))
    options(["wine", WINDOWS], "\r\n")
    code, out, err = run(["wine", WINDOWS, "--json", "--no-asn", "--duration", "4s", DEST])
    valid(json.loads(out), "the Windows program's document")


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


def answered_where_expected(hops, expected):
    """Every hop that answered sits where the path puts it (a few probes may all be lost behind the
    dropping hop, leaving a hop without an address)."""
    return len(hops) == len(expected) and all(h["address"] in (e, None) for h, e in zip(hops, expected))


def six():
    env6 = dict(ENV, ZELK_HOME_PREFIXES=ENV["ZELK_HOME_PREFIXES"] + ",2001:db8:51::/48")
    # Long enough that the dropping hop loses probes in practice (45 sweeps at 20 %).
    code, out, err = run([NATIVE, "-6", "--json", "--duration", "45s", "dest6.zelk.test"], env=env6)
    doc = json.loads(out) if out else {"hops": []}
    hops = doc["hops"]
    print("hops:", [(h["address"], h["owner"], h["loss"]) for h in hops], "verdict:", doc.get("verdict", {}).get("key"))
    valid(doc, "an IPv6 run")
    check(doc.get("family") == "IPv6" and doc.get("addresses") == [HOPS6[-1]] and doc.get("address") == HOPS6[-1]
          and doc.get("reached"), "an IPv6 target: %r" % {k: doc.get(k) for k in ("family", "addresses", "address", "reached")})
    check([h["address"] for h in hops] == HOPS6, "IPv6 addresses in order: %r" % [h["address"] for h in hops])
    check([h["owner"] for h in hops] == OWNERS6, "owners from IPv6 origins and prefixes: %r" % [h["owner"] for h in hops])
    check(all(h["loss"] == 0 for h in hops[:LOSS_TTL - 1]) and all(h["loss"] > 0 for h in hops[LOSS_TTL - 1:]),
          "ICMPv6 lost from the dropping hop on: %r" % [h["loss"] for h in hops])
    check(all(h["best"] is not None and 0 < h["best"] < 1 for h in hops), "sub-millisecond round trips")
    check("Hop %d (%s — %s)" % (LOSS_TTL, HOPS6[LOSS_TTL - 1], OWNERS6[LOSS_TTL - 1]) in doc.get("lossExplanation", ""),
          "loss explanation: %r" % doc.get("lossExplanation"))
    check(doc.get("verdict", {}).get("key") == "ISP" and code == 1, "verdict %r, exit %d" % (doc.get("verdict"), code))

    code, out, err = run([NATIVE, "--json", "--no-asn", "--duration", "5s", "dest6.zelk.test"])
    doc = json.loads(out) if out else {"hops": []}
    check(doc.get("family") == "IPv6" and answered_where_expected(doc["hops"], HOPS6),
          "an IPv6-only name goes over IPv6: %r" % [h["address"] for h in doc["hops"]])
    code, out, err = run([NATIVE, "-6", "--json", "--no-asn", "--duration", "5s", "dual.zelk.test"])
    doc = json.loads(out) if out else {"hops": []}
    check(doc.get("family") == "IPv6" and answered_where_expected(doc["hops"], HOPS6),
          "a dual-stack name with -6 goes over IPv6: %r" % [h["address"] for h in doc["hops"]])
    code, out, err = run([NATIVE, "--json", "--no-asn", "--duration", "5s", "dual.zelk.test"])
    doc = json.loads(out) if out else {"hops": []}
    check(doc.get("family") == "IPv4" and answered_where_expected(doc["hops"], HOPS),
          "a dual-stack name goes over IPv4 as before: %r" % [h["address"] for h in doc["hops"]])
    code, out, err = run([NATIVE, "--json", "--no-asn", "--duration", "5s", "dual.zelk.test"],
                         env=dict(ENV, ZELK_FAMILY="6"))
    doc = json.loads(out) if out else {"hops": []}
    check(doc.get("family") == "IPv6" and answered_where_expected(doc["hops"], HOPS6),
          "and over IPv6 with ZELK_FAMILY=6: %r" % [h["address"] for h in doc["hops"]])
    code, out, err = run([NATIVE, "-4", "--duration", "5s", "dest6.zelk.test"])
    check(code == 2 and err == 'velqor-diag: could not resolve "dest6.zelk.test"\n',
          "-4 for an IPv6-only name: %d %r" % (code, err))


def quiet():
    # No route anywhere: every probe fails to go out, so no hop ever replies.
    code, out, err = run([NATIVE, "--json", "--no-asn", "--duration", "4s", DEST])
    doc = json.loads(out) if out else {}
    print("hops:", [(h["hop"], h["address"], h["sent"], h["received"]) for h in doc.get("hops", [])])
    check(code == 1 and doc and valid(doc, "a run with no replies"), "a run with no replies: %d %r" % (code, err))
    check(doc and all(h["received"] == 0 and h["average"] is None for h in doc["hops"]) and doc["quality"] is None
          and not doc["reached"], "nothing replied: %r" % doc)


mode = sys.argv[1]
{"root": root, "wine": wine, "open": lambda: unprivileged(True), "closed": lambda: unprivileged(False),
 "quiet": quiet, "six": six}[mode]()
print("cli_lab %s: %s" % (mode, "FAILED" if failures else "passed"))
sys.exit(1 if failures else 0)
