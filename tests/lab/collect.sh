#!/usr/bin/env bash
# velqor-diag posting its reports to a real velqor-collect on the client's loopback, on a lab of its
# own where r3 drops a fifth of the echo requests: stored once with the right onset, and kept and sent
# again while the collector is down. tests/lab/collect_lab.py checks it.
# Usage: tests/lab/collect.sh   (needs root; build the native preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/lab/session.sh
lab_session collector c
$lab loss "$id" r3 20
ip netns exec "$client" /usr/bin/python3 tests/lab/collect_lab.py "$PWD/build/native/velqor-collect" "$work"
