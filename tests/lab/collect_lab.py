#!/usr/bin/env python3
"""velqor-diag posting its reports to a real velqor-collect, both in the lab's client namespace
(tests/lab/collect.sh; r3 drops a fifth of the echo requests, so loss begins at hop 3):

  - a run's document is stored once, with the id the command printed, and its onset is hop 3 of
    the ISP's network, on the link from the CGNAT hop;
  - with the collector down, two runs exit 3 with one line each and keep their documents in the
    spool of the working directory, which holds the settings (a portable setup); once it is up
    again, the next run sends them: each arrives once;
  - an installation without a token enrolls once with an enrollment key (velqor-collect enroll-key
    add) and keeps its own token 0600 in its state folder ($XDG_STATE_HOME/velqor), with which its
    next report goes too (the key has made one token); a second installation (another HOME, so
    ~/.local/state/velqor) gets a token of its own; a token the collector does not know is dropped
    and the next run enrolls anew; a wrong key is never shown.

Usage: collect_lab.py VELQOR_COLLECT SCRATCH
"""
import json
import os
import re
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
    # A settings file in the working directory makes it a portable setup: the spool is kept there.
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
    enrollment(collector, env, scratch,
               lambda: collector.get_json("/v1/runs", "support", viewer, limit="1000")["runs"])
    collector.stop()


def enrollment(collector, env, scratch, all_runs):
    key = collector.enroll_key("lab-desks")
    # An installed program: no settings file in its working directory, so its state is the user's.
    work = os.path.join(scratch, "enrolled")
    os.makedirs(work)
    env = dict(env, ZELK_ENROLL_KEY=key, XDG_STATE_HOME=os.path.join(scratch, "xdg"))
    del env["ZELK_COLLECT_TOKEN"]
    state = os.path.join(scratch, "xdg", "velqor")
    token_file = os.path.join(state, "reporter-token")

    def diag(seconds=4, env=env):
        p = subprocess.run([NATIVE, "--json", "--duration", "%ds" % seconds, HOST], env=env, cwd=work,
                           capture_output=True, timeout=seconds + 60)
        out, err = p.stdout.decode(), p.stderr.decode()
        check(key not in out + err, "the key never shows")
        return p.returncode, json.loads(out), err

    def token(path=token_file):
        try:
            with open(path, encoding="ascii") as f:
                return f.read()
        except FileNotFoundError:
            return None

    # A short run may or may not see r3's loss: 0 or 1, and no line on standard error either way.
    before = {r["report"] for r in all_runs()}
    code, first, err = diag()
    check(code in (0, 1) and err == "", "enrolled and posted: %d %r" % (code, err))
    enrolled = token()
    check(enrolled is not None and re.fullmatch(r"[0-9a-f]{64}\n", enrolled) is not None, "a token kept: %r" % enrolled)
    check(os.stat(token_file).st_mode & 0o777 == 0o600 and os.stat(state).st_mode & 0o777 == 0o700,
          "the token 0600 in a folder of 0700")
    code, second, err = diag()
    check(code in (0, 1) and err == "" and token() == enrolled, "the kept token again: %d %r" % (code, err))
    senders = collector.senders([first["id"], second["id"]])
    print("enrollment: one installation, %d token(s) made, its reports' tokens %r" %
          (collector.enrolled("lab-desks"), senders))
    check(collector.enrolled("lab-desks") == 1 and senders[0] is not None and senders[0] == senders[1],
          "one token, both reports under it: %r" % senders)

    # A second installation: another user's HOME, with no XDG_STATE_HOME, so ~/.local/state/velqor.
    home = os.path.join(scratch, "home-2")
    os.makedirs(home)
    other_env = dict(env, HOME=home)
    del other_env["XDG_STATE_HOME"]
    other_file = os.path.join(home, ".local", "state", "velqor", "reporter-token")
    code, other, err = diag(env=other_env)
    check(code in (0, 1) and err == "", "a second installation posted: %d %r" % (code, err))
    check(token(other_file) not in (None, enrolled) and os.stat(other_file).st_mode & 0o777 == 0o600,
          "a token of its own: %r" % token(other_file))
    other_sender = collector.senders([other["id"]])[0]
    print("enrollment: a second installation, %d token(s) made, its report's token %r" %
          (collector.enrolled("lab-desks"), other_sender))
    check(collector.enrolled("lab-desks") == 2 and other_sender not in (None, senders[0]),
          "its report under its own token: %r" % other_sender)

    with open(token_file, "w", encoding="ascii") as f:
        f.write("0" * 64 + "\n")
    code, third, err = diag()
    check(code == 3 and err.startswith("velqor-diag: collector: collector HTTP 401") and
          err.endswith("; the enrolled token is dropped and the next run enrolls again; the report is kept and sent "
                       "again after the next run\n"), "an unknown token: %d %r" % (code, err))
    check(token() is None, "the unknown token dropped")
    code, fourth, err = diag()
    check(code in (0, 1) and err == "" and token() not in (None, enrolled), "enrolled anew: %d %r" % (code, err))
    new = {r["report"] for r in all_runs()} - before
    want = {first["id"], second["id"], other["id"], third["id"], fourth["id"]}
    check(new == want, "each report once, the kept one too: %r, wanted %r" % (new, want))

    env["ZELK_ENROLL_KEY"] = "f" * 64
    env["XDG_STATE_HOME"] = os.path.join(scratch, "xdg-wrong-key")
    code, _, err = diag()
    check(code == 3 and err.startswith("velqor-diag: collector: enrollment: collector HTTP 401") and
          "f" * 64 not in err, "a wrong key: %d %r" % (code, err))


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
