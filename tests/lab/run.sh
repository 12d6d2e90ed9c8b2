#!/usr/bin/env bash
# Builds the lab, runs the Windows lab tests under Wine inside the lab's client namespace, and
# removes the lab again, also when a test fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! tests/lab/lab.sh usable; then
  echo "lab: skipped — network namespaces cannot be created here (needs root)"
  exit 0
fi

id=l$$
lab=tests/lab/lab.sh
prefix=$(mktemp -d /tmp/zelklab-wine-XXXXXX)
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  $lab down "$id"
  rm -rf "$prefix"
}
trap cleanup EXIT
trap 'exit 1' TERM INT  # a time limit still cleans up
$lab up "$id"
$lab loss "$id" r3 20

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX=$prefix
export ZELK_LAB_HOPS=192.168.77.1,100.64.7.1,203.0.113.1,203.0.113.5,198.51.100.1,198.18.0.1,192.0.2.10
export ZELK_LAB_LOSS_TTL=3 ZELK_LAB_LOSS_PCT=20
client=$($lab ns "$id" client)
# A prefix of its own, started inside the namespace: Wine sends ICMP from its device process, which
# must live in the client namespace too.
ip netns exec "$client" wineboot -i >/dev/null 2>&1 || true
quiet=$($lab ns "$id" quiet)
status=0
ip netns exec "$client" wine build/windows/tests/test_lab.exe || status=1
# DNS natively and through the Windows DNS API, against the lab server and the swallowing one.
ZELK_LAB_DNS=answers ip netns exec "$client" build/native/tests/test_lab --gtest_filter='LabDns.*' || status=1
ZELK_LAB_DNS=quiet ip netns exec "$quiet" build/native/tests/test_lab --gtest_filter='LabDns.*' || status=1
ZELK_LAB_DNS=answers ip netns exec "$client" wine build/windows/tests/test_lab.exe --gtest_filter='LabDns.*' ||
  status=1
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
ip netns exec "$quiet" wineboot -i >/dev/null 2>&1 || true
ZELK_LAB_DNS=quiet ip netns exec "$quiet" wine build/windows/tests/test_lab.exe --gtest_filter='LabDns.*' ||
  status=1
exit $status
