#!/usr/bin/env bash
# Builds the lab, runs the Windows lab tests under Wine inside the lab's client namespace, and
# removes the lab again, also when a test fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/lab/session.sh
lab_session lab l
lab_wine
$lab loss "$id" r3 20
export ZELK_LAB_HOPS=192.168.77.1,100.64.7.1,203.0.113.1,203.0.113.5,198.51.100.1,198.18.0.1,192.0.2.10
export ZELK_LAB_LOSS_TTL=3 ZELK_LAB_LOSS_PCT=20
quiet=$($lab ns "$id" quiet)
status=0
# The probes and the run, and DNS through the Windows DNS API against the lab server.
ZELK_LAB_DNS=answers ip netns exec "$client" wine build/windows/tests/test_lab.exe || status=1
# DNS natively, against the lab server and the swallowing one.
ZELK_LAB_DNS=answers ip netns exec "$client" build/native/tests/test_lab --gtest_filter='LabDns.*' || status=1
ZELK_LAB_DNS=quiet ip netns exec "$quiet" build/native/tests/test_lab --gtest_filter='LabDns.*' || status=1
# The Windows DNS API against the swallowing server: Wine's server starts again in that namespace.
wineserver -k 2>/dev/null || true
ip netns exec "$quiet" wineboot -i >/dev/null 2>&1 || true
ZELK_LAB_DNS=quiet ip netns exec "$quiet" wine build/windows/tests/test_lab.exe --gtest_filter='LabDns.*' ||
  status=1
exit $status
