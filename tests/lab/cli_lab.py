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
              family setting; a link-local literal with its interface, and the literals no probe can go to
  interrupt   Ctrl+C: 0.3 s into a run where every hop is silent (ZELK_LAB_SILENT, a target the first
              router drops), and in the middle of runs on a path without loss
  names       every hop's reverse name in the JSON and with --names in the table, the lab's hostile
              names as none, and no reverse query at all with -n (ZELK_LAB_DNSLOG, dnsmasq's log)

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
    check(code == 0 and out.startswith("usage: velqor-diag [-4 | -6 | -46] [-n] [--duration 5m] [--no-asn] [--names] [--json] [--send] HOST" + end)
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
    check(doc["lossOnset"] == {"hop": LOSS_TTL, "cleanHop": LOSS_TTL - 1 or None, "lastHop": hops[-1]["hop"]},
          "where the loss begins: %r" % doc["lossOnset"])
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
        check(code in (0, 1) and reached_over(doc, "IPv4", HOPS), "unprivileged run: %d %r %r" % (code, out[:200], err))
        # Over IPv6 the ping socket's error reports come through IPV6_RECVERR: every hop before the
        # dropping one answers every probe.
        code, out, err = run([NATIVE, "-6", "--json", "--no-asn", "--duration", "4s", "dest6.zelk.test"])
        doc = json.loads(out) if out else {"hops": []}
        check(code in (0, 1) and reached_over(doc, "IPv6", HOPS6) and
              all(h["address"] == a and h["received"] == h["sent"] for h, a in zip(doc["hops"], HOPS6[:LOSS_TTL - 1])),
              "unprivileged IPv6 run: %d %r %r" % (code, [(h["address"], h["sent"], h["received"]) for h in doc["hops"]],
                                                    err))
    else:
        check(code == 2 and out == "", "no socket: exit %d, output %r" % (code, out[:200]))
        check(err.startswith("velqor-diag: cannot send ICMP probes: ") and "ping_group_range" in err
              and err.count("\n") == 1, "one line that says what to change: %r" % err)


def reached_over(doc, family, expected):
    """The run went over this family to the path's destination, which answered, and every hop that
    answered is a hop of the path. How many rows there are is up to chance in a short run behind the
    dropping hop: when every probe at the destination's TTL is lost, it first answers one TTL further."""
    hops = doc.get("hops", [])
    return (doc.get("family") == family and doc.get("address") == expected[-1] and doc.get("reached") and
            all(h["address"] in expected + [None] for h in hops) and
            any(h["address"] == expected[-1] for h in hops))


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
    check(reached_over(doc, "IPv6", HOPS6),
          "an IPv6-only name goes over IPv6: %r" % [h["address"] for h in doc["hops"]])
    code, out, err = run([NATIVE, "-6", "--json", "--no-asn", "--duration", "5s", "dual.zelk.test"])
    doc = json.loads(out) if out else {"hops": []}
    check(reached_over(doc, "IPv6", HOPS6),
          "a dual-stack name with -6 goes over IPv6: %r" % [h["address"] for h in doc["hops"]])
    code, out, err = run([NATIVE, "--json", "--no-asn", "--duration", "5s", "dual.zelk.test"])
    doc = json.loads(out) if out else {"hops": []}
    check(reached_over(doc, "IPv4", HOPS),
          "a dual-stack name goes over IPv4 as before: %r" % [h["address"] for h in doc["hops"]])
    code, out, err = run([NATIVE, "--json", "--no-asn", "--duration", "5s", "dual.zelk.test"],
                         env=dict(ENV, ZELK_FAMILY="6"))
    doc = json.loads(out) if out else {"hops": []}
    check(reached_over(doc, "IPv6", HOPS6),
          "and over IPv6 with ZELK_FAMILY=6: %r" % [h["address"] for h in doc["hops"]])
    code, out, err = run([NATIVE, "-4", "--duration", "5s", "dest6.zelk.test"])
    check(code == 2 and err == 'velqor-diag: could not resolve "dest6.zelk.test"\n',
          "-4 for an IPv6-only name: %d %r" % (code, err))

    # The client's router on the link, by its link-local address and the client's interface.
    code, out, err = run([NATIVE, "--json", "--no-asn", "--duration", "3s", "fe80::1%up0"])
    doc = json.loads(out) if out else {"hops": []}
    check(code == 0 and doc.get("reached") and [h["address"] for h in doc["hops"]] == ["fe80::1"] and
          doc["target"] == "fe80::1%up0", "fe80::1%%up0 reaches the router: %d %r %r" % (code, out[:300], err))
    for literal, why in [("ff02::1", "a multicast address"), ("::", "the unspecified address"),
                         ("0.0.0.0", "the unspecified address"),
                         ("fe80::1", "a link-local address, reachable only with its interface (such as fe80::1%eth0)"),
                         ("fe80::1%zelk9", 'no interface "zelk9" on this computer')]:
        code, out, err = run([NATIVE, "--duration", "3s", literal])
        check(code == 2 and out == "" and err == 'velqor-diag: cannot probe "%s": %s\n' % (literal, why),
              "%s is refused: %d %r %r" % (literal, code, out, err))


def interrupt():
    import signal
    import time

    def interrupted_run(args, after):
        p = subprocess.Popen([NATIVE] + args, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(after)
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=60)
        return p.returncode, out.decode("utf-8"), err.decode("utf-8")

    silent = os.environ["ZELK_LAB_SILENT"]
    for args in (["--no-asn", silent], ["--json", "--no-asn", silent]):
        code, out, err = interrupted_run(args, 0.3)
        check(code == 130 and out == "", "Ctrl+C while the first probe waits on a silent path: %d %r %r" % (code, out, err))
    # The first routers, before the dropping hop: no probe is lost there but the interrupted one could be.
    clean = HOPS[LOSS_TTL - 2]
    for after in (2.3, 3.55, 4.8):
        code, out, err = interrupted_run(["--json", "--no-asn", "--duration", "1m", clean], after)
        doc = json.loads(out) if out else {"hops": []}
        check(code == 0 and doc["hops"] and all(h["loss"] == 0 for h in doc["hops"]),
              "Ctrl+C %.2f s into a run on a clean path: %d %r" % (after, code, [(h["address"], h["sent"], h["received"])
                                                                             for h in doc["hops"]]))


# The lab's names (tests/lab/dnsmasq.conf): hops 4 to 6 answer with hostile names, which are no names.
NAMES = ["gw.customer.zelk.test", "cgnat-1.isp.zelk.test", "ae-3.r21.ams01.isp.zelk.test", None, None, None,
         "dual.zelk.test"]


def ptr_queries():
    return sum(1 for line in open(os.environ["ZELK_LAB_DNSLOG"], errors="replace")
               if "query[PTR]" in line)


def names():
    code, out, err = run([NATIVE, "--json", "--no-asn", "--duration", "6s", DEST])
    doc = json.loads(out)
    valid(doc, "a run with names")
    got = [h["name"] for h in doc["hops"]]
    print("names:", got)
    check(got == NAMES, "every hop's name, the hostile ones none: %r" % got)
    check(all(r["name"] == h["name"] for h in doc["hops"] for r in h["responders"]), "each responder's name")

    code, out, err = run([NATIVE, "--names", "--no-asn", "--duration", "4s", DEST])
    lines = out.split("\n")
    check(lines[0].startswith(" Nr Hostname         Name                         Owner / Network"),
          "--names: a Name column: %r" % lines[0])
    check(lines[1].startswith("  1 192.168.77.1     gw.customer.zelk.test"), "--names: the first hop: %r" % lines[1])

    before = ptr_queries()
    code, out, err = run([NATIVE, "-n", "--json", "--no-asn", "--duration", "4s", DEST])
    doc = json.loads(out)
    check(all(h["name"] is None for h in doc["hops"]), "-n: no names")
    check(ptr_queries() == before, "-n: no reverse query reached the DNS server (%d before, %d after)" %
          (before, ptr_queries()))
    before = ptr_queries()
    run([NATIVE, "--json", "--no-asn", "--duration", "2s", DEST], env=dict(ENV, ZELK_NO_NAMES="yes"))
    check(ptr_queries() == before, "ZELK_NO_NAMES: no reverse query either")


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
 "quiet": quiet, "six": six, "interrupt": interrupt, "names": names}[mode]()
print("cli_lab %s: %s" % (mode, "FAILED" if failures else "passed"))
sys.exit(1 if failures else 0)
