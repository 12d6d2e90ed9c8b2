#!/usr/bin/env bash
# velqor-diag -46 on a lab of its own, against the host of both families whose IPv6 path leaves the
# IPv4 one at the operator's router: no fault, ICMPv6 loss on the IPv6-only transit, loss of both
# families at a hop they share, and a host that never answers over IPv6. tests/lab/both_lab.py
# checks each case.
# Usage: tests/lab/both.sh   (needs root; build the native preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/lab/session.sh
lab_session both b
status=0
case_() { ip netns exec "$client" /usr/bin/python3 tests/lab/both_lab.py "$1" || status=1; }
clear_() { ip netns exec "$($lab ns "$id" "$1")" nft delete table "$2" "$3"; }

# A freshly made lab's links still settle (duplicate address detection of the link-local addresses,
# empty neighbour tables) for a moment: one short run first, so the cases measure the paths alone.
ip netns exec "$client" build/native/velqor-diag -46 -n --no-asn --duration 3s split.zelk.test >/dev/null 2>&1 || true

echo "-- no fault"
case_ clean
echo "-- a host of one family"
case_ onefamily
echo "-- 15% of ICMPv6 lost at x5, the IPv6-only transit"
$lab loss6 "$id" x5 15
case_ v6transit
clear_ x5 ip6 zelklab6
echo "-- 15% of both families lost at r4, a hop they share"
$lab loss "$id" r4 15
$lab loss6 "$id" r4 15
case_ shared
clear_ r4 ip zelklab
clear_ r4 ip6 zelklab6
echo "-- the host silent over IPv6"
$lab loss6 "$id" split 100
case_ v6silent
exit $status
