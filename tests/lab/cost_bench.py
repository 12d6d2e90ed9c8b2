#!/usr/bin/env python3
"""Runs LABEL=COMMAND velqor-diag runs side by side for SECONDS and prints each one's CPU seconds,
peak resident memory and how many probes it sent. Called by tests/lab/cost_bench.sh inside the lab's
client namespace."""
import json
import os
import shlex
import subprocess
import sys
import threading
import time

secs = int(sys.argv[1])
runs = [a.split("=", 1) for a in sys.argv[2:]]
env = dict(os.environ, ZELK_UPDATE_URL="", TG_TOKEN="", TG_CHAT="")
peaks = {}


def watch(pid):
    # The program's own peak: rusage would count the interpreter's pages held between fork and exec.
    while True:
        try:
            with open(f"/proc/{pid}/status") as f:
                hwm = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
            peaks[pid] = max(peaks.get(pid, 0), hwm)
        except (OSError, StopIteration):
            return
        time.sleep(0.2)


started = []
for label, cmd in runs:
    p = subprocess.Popen(shlex.split(cmd) + ["--duration", "%ds" % secs], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    threading.Thread(target=watch, args=(p.pid,), daemon=True).start()
    started.append((label, p))
print("%d s on the lab path, side by side" % secs)
print("%-24s %10s %12s %10s" % ("run", "CPU s", "peak MiB", "probes"))
for label, p in started:
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    cpu = usage.ru_utime + usage.ru_stime
    try:
        doc = json.loads(out)
        families = [doc] if "hops" in doc else [d for d in (doc.get("ipv4"), doc.get("ipv6")) if d]
        probes = sum(h["sent"] for d in families for h in d["hops"])
    except ValueError:
        probes = -1
    print("%-24s %10.3f %12.1f %10d" % (label, cpu, peaks.get(p.pid, 0) / 1024, probes))
