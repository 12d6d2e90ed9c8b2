#!/usr/bin/env bash
# Benchmark, not a test: velqor-diag (native) and mtr on the same lab path at the same time, with
# 20% of the packets dropped at hop 3 and 70 ms added from hop 5 on (the NFQUEUE delayer). Prints,
# per hop, each tool's loss against the drop rate as a z-score, each one's average round trip, then
# CPU seconds and peak memory of each.
# Usage: tests/lab/cli_bench.sh [SECONDS] [-6]   (needs root; build the native preset first; -6 over
# IPv6, where the same hops drop and delay ICMPv6)
set -euo pipefail
cd "$(dirname "$0")/../.."
secs=${1:-300}
. tests/lab/session.sh
lab_session cli-bench k
gcc -O2 -o "$work/delayer" tests/lab/delayer.c -lnetfilter_queue -lmnl -lpthread
$lab loss "$id" r3 20
$lab loss6 "$id" r3 20
r5=$($lab ns "$id" r5)
ip netns exec "$r5" iptables-legacy -t mangle -A PREROUTING -p icmp --icmp-type echo-request \
  -j NFQUEUE --queue-num 3 --queue-bypass
ip netns exec "$r5" ip6tables-legacy -t mangle -A PREROUTING -p icmpv6 --icmpv6-type echo-request \
  -j NFQUEUE --queue-num 3 --queue-bypass
ip netns exec "$r5" "$work/delayer" 3 70 >/dev/null 2>&1 &
delayer=$!
trap 'kill $delayer 2>/dev/null; lab_cleanup' EXIT
dest=192.0.2.10
[ "${2:-}" = "-6" ] && dest=2001:db8:2::10
ip netns exec "$client" python3 tests/lab/cli_bench.py "$secs" "$dest"
