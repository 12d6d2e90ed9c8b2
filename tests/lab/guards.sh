#!/usr/bin/env bash
# The Linux prober on a lab of its own, against the ways a stranger or a slow router could mislead
# it: forged echo replies "from" the destination, time-exceeded answers that come back after their
# probe's time limit, between exchanges, forged errors "from" the destination that quote a request
# with wrong data, and a flood of errors about another destination. Each phase runs velqor-diag as
# root (raw socket) and unprivileged (ping socket) at the same time; tests/lab/guards.py checks what
# they report.
# Usage: tests/lab/guards.sh [SECONDS]   (needs root; build the native preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
secs=${1:-45}
. tests/lab/session.sh
lab_session guards g
gcc -O2 -o "$work/delayer" tests/lab/delayer.c -lnetfilter_queue -lmnl -lpthread
gcc -O2 -o "$work/flooder" tests/lab/flooder.c
r1=$($lab ns "$id" r1)
# Every group but root's: root's run takes a raw socket, the unprivileged one a ping socket.
ip netns exec "$client" sysctl -qw net.ipv4.ping_group_range="1 2147483647"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; lab_cleanup' EXIT
status=0

echo "-- forged echo replies from a destination that drops 30% of the requests"
$lab loss "$id" dest 30
# The client's last ping port, which a stranger could only guess: the spoofer is given it.
last=$(ip netns exec "$client" setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c 'import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_ICMP); s.bind(("0.0.0.0", 0))
print(s.getsockname()[1])')
ip netns exec "$r1" python3 tests/lab/spoofer.py 192.0.2.10 192.168.77.2 $((secs + 15)) "$last" >"$work/spoofer" &
pids+=($!)
for _ in $(seq 100); do grep -q spoofing "$work/spoofer" && break; sleep 0.1; done
cat "$work/spoofer"
ip netns exec "$client" python3 tests/lab/guards.py spoof "$secs" 30 || status=1
kill "${pids[@]}" 2>/dev/null || true
ip netns exec "$($lab ns "$id" dest)" nft delete table ip zelklab

echo "-- hop 1's time-exceeded answers 1.5 s late, four in ten"
ip netns exec "$r1" iptables-legacy -t mangle -A OUTPUT -p icmp --icmp-type time-exceeded \
  -m statistic --mode random --probability 0.4 -j NFQUEUE --queue-num 3 --queue-bypass
ip netns exec "$r1" "$work/delayer" 3 1500 >/dev/null 2>&1 &
pids+=($!)
ip netns exec "$client" python3 tests/lab/guards.py late "$((secs + 15))" 40 || status=1
kill "${pids[@]}" 2>/dev/null || true
ip netns exec "$r1" iptables-legacy -t mangle -F

echo "-- forged errors from a destination that drops every request, both families"
dest=$($lab ns "$id" dest)
$lab loss "$id" dest 100
$lab loss6 "$id" dest 100
ip netns exec "$r1" python3 tests/lab/forger.py dn0 192.168.77.2 192.0.2.10 fd00:77::2 2001:db8:2::10 $((secs + 15)) \
  >"$work/forger" &
pids+=($!)
for _ in $(seq 100); do grep -q forging "$work/forger" && break; sleep 0.1; done
ip netns exec "$client" python3 tests/lab/guards.py forged "$((secs / 2))" 100 || status=1
kill "${pids[@]}" 2>/dev/null || true
cat "$work/forger"
ip netns exec "$dest" nft delete table ip zelklab
ip netns exec "$dest" nft delete table ip6 zelklab6

echo "-- a flood of errors about another destination, quoting the ping sockets' identifiers"
$lab loss "$id" r3 20
$lab loss6 "$id" r3 20
ZELK_ROUTER=$r1 ZELK_FLOODER=$work/flooder ip netns exec "$client" python3 tests/lab/guards.py flood "$secs" 20 || status=1
r3=$($lab ns "$id" r3)
ip netns exec "$r3" nft delete table ip zelklab
ip netns exec "$r3" nft delete table ip6 zelklab6

echo "-- a load-balanced hop whose one branch drops 20%: a run keeps one flow"
$lab loss "$id" lba 20
$lab loss6 "$id" lba 20
ip netns exec "$client" python3 tests/lab/guards.py balanced "$secs" 20 || status=1
exit $status
