#!/usr/bin/env bash
# Builds the lab, runs the lab tests inside the lab's client namespace (the Windows build under
# Wine, the native build as root and as an unprivileged user), and removes the lab again, also when
# a test fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/lab/session.sh
lab_session lab l
lab_wine
$lab loss "$id" r3 20
$lab loss6 "$id" r3 20
$lab silence "$id" r1 192.0.2.99
export ZELK_LAB_HOPS=192.168.77.1,100.64.7.1,203.0.113.1,203.0.113.5,198.51.100.1,198.18.0.1,192.0.2.10
export ZELK_LAB_HOPS6=fd00:77::1,2001:db8:64::1,2001:db8:113::1,2001:db8:113:5::1,2001:db8:51::1,2001:db8:18::1,2001:db8:2::10
export ZELK_LAB_LOSS_TTL=3 ZELK_LAB_LOSS_PCT=20
quiet=$($lab ns "$id" quiet)
status=0
# The probes and the run, and DNS through the Windows DNS API against the lab server.
ZELK_LAB_DNS=answers ip netns exec "$client" wine build/windows/tests/test_lab.exe || status=1
# Natively: the probes and the run as root, through a raw socket (a new namespace's
# net.ipv4.ping_group_range admits no group), and DNS against the lab server and the swallowing one.
# The command's logic with the system's parts, beside an HTTP stub as the Telegram stand-in.
ZELK_LAB_DNS=answers ip netns exec "$client" tests/support/run_with_stub.sh build/native/tests/test_lab \
  --gtest_filter='Lab.*:LabDns.*:LabCommand.*' || status=1
ZELK_LAB_DNS=quiet ip netns exec "$quiet" build/native/tests/test_lab --gtest_filter='LabDns.*' || status=1
# The command on the same path: natively as root, then the Windows console program under Wine.
ip netns exec "$client" /usr/bin/python3 tests/lab/cli_lab.py root || status=1
ip netns exec "$client" /usr/bin/python3 tests/lab/cli_lab.py wine || status=1
ip netns exec "$quiet" /usr/bin/python3 tests/lab/cli_lab.py quiet || status=1
ip netns exec "$client" /usr/bin/python3 tests/lab/cli_lab.py six || status=1
ZELK_LAB_SILENT=192.0.2.99 ip netns exec "$client" /usr/bin/python3 tests/lab/cli_lab.py interrupt || status=1
ZELK_LAB_DNSLOG=/run/$client-dnsmasq.log ip netns exec "$client" /usr/bin/python3 tests/lab/cli_lab.py names || status=1
# As a user without privileges: through a ping socket once the namespace's range admits every group
# (the drop rate, a matter of the lab's routers, was measured above), and with the range closed
# again no socket at all, with the reason and what to change.
unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all)
ip netns exec "$client" sysctl -qw net.ipv4.ping_group_range="0 2147483647"
ZELK_LAB_ICMP=open ZELK_LAB_SECONDS=2 ip netns exec "$client" "${unprivileged[@]}" build/native/tests/test_lab \
  --gtest_filter='Lab.*:LabIcmpAccess.*:-Lab.LossAtAHopMatchesItsDropRate' || status=1
ip netns exec "$client" "${unprivileged[@]}" /usr/bin/python3 tests/lab/cli_lab.py open || status=1
ip netns exec "$client" sysctl -qw net.ipv4.ping_group_range="1 0"
ZELK_LAB_ICMP=closed ip netns exec "$client" "${unprivileged[@]}" build/native/tests/test_lab \
  --gtest_filter='LabIcmpAccess.*' || status=1
ip netns exec "$client" "${unprivileged[@]}" /usr/bin/python3 tests/lab/cli_lab.py closed || status=1
# The Windows DNS API against the swallowing server: Wine's server starts again in that namespace.
wineserver -k 2>/dev/null || true
ip netns exec "$quiet" wineboot -i >/dev/null 2>&1 || true
ZELK_LAB_DNS=quiet ip netns exec "$quiet" wine build/windows/tests/test_lab.exe --gtest_filter='LabDns.*' ||
  status=1
exit $status
