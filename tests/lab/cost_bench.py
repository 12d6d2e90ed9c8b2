#!/usr/bin/env python3
"""Runs LABEL=COMMAND velqor-diag runs side by side for SECONDS and prints each one's CPU seconds,
peak resident memory and how many probes it sent. Called by tests/lab/cost_bench.sh inside the lab's
client namespace."""
import json
import os
import shlex
import sys

from measured_run import MeasuredRun

secs = int(sys.argv[1])
runs = [a.split("=", 1) for a in sys.argv[2:]]
env = dict(os.environ, ZELK_UPDATE_URL="", TG_TOKEN="", TG_CHAT="")
started = []
for label, cmd in runs:
    started.append((label, MeasuredRun(shlex.split(cmd) + ["--duration", "%ds" % secs], env)))
print("%d s on the lab path, side by side" % secs)
print("%-24s %10s %12s %10s" % ("run", "CPU s", "peak MiB", "probes"))
for label, run in started:
    out, cpu, peak = run.finish()
    try:
        doc = json.loads(out)
        families = [doc] if "hops" in doc else [d for d in (doc.get("ipv4"), doc.get("ipv6")) if d]
        probes = sum(h["sent"] for d in families for h in d["hops"])
    except ValueError:
        probes = -1
    print("%-24s %10.3f %12.1f %10d" % (label, cpu, peak, probes))
