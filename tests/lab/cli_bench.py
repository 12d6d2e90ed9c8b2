#!/usr/bin/env python3
"""Runs velqor-diag and mtr side by side for SECONDS against DEST and compares them per hop; over
IPv6 (-6 for both) when DEST is an IPv6 address.

Called by tests/lab/cli_bench.sh inside the lab's client namespace."""
import json
import math
import os
import re
import sys

from measured_run import MeasuredRun

secs, dest = int(sys.argv[1]), sys.argv[2]
drop = {1: 0, 2: 0, 3: 20, 4: 20, 5: 20, 6: 20, 7: 20}  # 20% at hop 3 and behind it
env = dict(os.environ, ZELK_UPDATE_URL="", TG_TOKEN="", TG_CHAT="")

family = ["-6"] if ":" in dest else []
ours = MeasuredRun(["build/native/velqor-diag"] + family + ["--json", "--no-asn", "--duration", f"{secs}s", dest], env)
mtr = MeasuredRun(["mtr"] + family + ["-n", "--json", "-c", str(secs), "-i", "1", dest], env)
ours_out, ours_cpu, ours_mem = ours.finish()
mtr_out, mtr_cpu, mtr_mem = mtr.finish()

doc = json.loads(ours_out)
mtr_hops = {hub["count"]: {"loss": hub["Loss%"], "sent": hub["Snt"], "avg": hub["Avg"]}
            for hub in json.loads(mtr_out)["report"]["hubs"]}


def z(loss, sent, p):
    if sent == 0 or p == 0:
        return 0.0 if loss == 0 else float("inf")
    p /= 100
    return (loss / 100 - p) / math.sqrt(p * (1 - p) / sent)


print(f"{secs} s over IPv{6 if family else 4}, 20% drop at hop 3, 70 ms added from hop 5")
print(f"{'hop':>3} {'address':<18} {'drop%':>5} | {'ours%':>6} {'sent':>4} {'z':>6} {'avg ms':>7} |"
      f" {'mtr%':>6} {'sent':>4} {'z':>6} {'avg ms':>7} | {'avg diff':>8}")
for h in doc["hops"]:
    n, m = h["hop"], mtr_hops.get(h["hop"], {"loss": float("nan"), "sent": 0, "avg": float("nan")})
    avg = h["average"] if h["average"] is not None else float("nan")
    print(f"{n:>3} {h['address'] or '*':<18} {drop.get(n, 0):>5} | {h['loss']:>6.1f} {h['sent']:>4} "
          f"{z(h['loss'], h['sent'], drop.get(n, 0)):>6.2f} {avg:>7.2f} | {m['loss']:>6.1f} {m['sent']:>4} "
          f"{z(m['loss'], m['sent'], drop.get(n, 0)):>6.2f} {m['avg']:>7.2f} | {avg - m['avg']:>+8.2f}")
print(f"velqor-diag: {ours_cpu:.2f} CPU s ({ours_cpu * 60 / secs:.3f} per minute), peak {ours_mem:.1f} MiB")
print(f"mtr:         {mtr_cpu:.2f} CPU s ({mtr_cpu * 60 / secs:.3f} per minute), peak {mtr_mem:.1f} MiB")
