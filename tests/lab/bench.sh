#!/usr/bin/env bash
# Benchmark on the lab path: our engine (Windows build under Wine) and mtr run side by side, in the
# same lab at the same time, with loss set at two hops. Prints per hop our loss, mtr's loss, the
# configured drop rate and probes sent, then sweeps per minute and our CPU time per minute.
# A second run on the same path without loss gives the sweep rate of a path that answers.
# Usage: tests/lab/bench.sh [SECONDS]   (needs root; build the windows preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
secs=${1:-60}
. tests/lab/session.sh
lab_session bench b
lab_wine
out=$work/out
mkdir -p "$out"
$lab loss "$id" r3 20
$lab loss "$id" r5 10
dest=192.0.2.10
ip netns exec "$client" mtr -n -r -c "$secs" -i 1 "$dest" >"$out/mtr" 2>&1 &
mtr_pid=$!
ip netns exec "$client" wine build/windows/tests/lab_bench.exe "$dest" "$secs" >"$out/ours"
wait "$mtr_pid" || true
ip netns exec "$($lab ns "$id" r3)" nft delete table ip zelklab
ip netns exec "$($lab ns "$id" r5)" nft delete table ip zelklab
ip netns exec "$client" wine build/windows/tests/lab_bench.exe "$dest" "$secs" >"$out/clean"
python3 - "$out/ours" "$out/mtr" "$secs" "$out/clean" <<'PY'
import re, sys
ours, mtr, secs = open(sys.argv[1]).read(), open(sys.argv[2]).read(), int(sys.argv[3])
clean = open(sys.argv[4]).read()
drop = {1: 0, 2: 0, 3: 20, 4: 20, 5: 28, 6: 28, 7: 28}  # cumulative: 20% at hop 3, 10% more at hop 5
mtr_loss = {int(m.group(1)): (m.group(2), m.group(3)) for m in re.finditer(r"^\s*(\d+)\.\|--\s+\S+\s+([\d.]+)%\s+(\d+)", mtr, re.M)}
print(f"{'hop':>3} {'address':<15} {'ours%':>6} {'mtr%':>6} {'drop%':>6} {'our sent':>8} {'mtr sent':>8}")
for m in re.finditer(r"^hop (\d+) (\S+) loss ([\d.]+) sent (\d+)", ours, re.M):
    n = int(m.group(1))
    ml, ms = mtr_loss.get(n, ("-", "-"))
    print(f"{n:>3} {m.group(2):<15} {m.group(3):>6} {ml:>6} {drop.get(n, 0):>6} {m.group(4):>8} {ms:>8}")
def rate(text, label):
    h = re.search(r"sweeps (\d+) wall ([\d.]+) cpu ([\d.]+)", text)
    sweeps, wall, cpu = int(h.group(1)), float(h.group(2)), float(h.group(3))
    print(f"{label}: sweeps per minute {sweeps * 60 / secs:.1f}, CPU seconds per minute of run {cpu * 60 / wall:.3f}")
rate(ours, "lossy path (timeouts lengthen sweeps)")
rate(clean, "path that answers")
PY
