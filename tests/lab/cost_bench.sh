#!/usr/bin/env bash
# Benchmark, not a test: the CPU time and peak memory of several velqor-diag runs side by side on the
# lab path (20% dropped from hop 3 on, both families), each given as LABEL=COMMAND, for instance a
# build against an earlier one, or one set of options against another:
#   tests/lab/cost_bench.sh 120 "now=build/native/velqor-diag --json 192.0.2.10" \
#                               "before=/tmp/old-velqor-diag --json 192.0.2.10"
# Every command gets --duration SECONDS. (Needs root; build the native preset first.)
set -euo pipefail
cd "$(dirname "$0")/../.."
secs=$1
shift
. tests/lab/session.sh
lab_session cost-bench c
$lab loss "$id" r3 20
$lab loss6 "$id" r3 20
ip netns exec "$client" python3 tests/lab/cost_bench.py "$secs" "$@"
