#!/usr/bin/env bash
# Runs a test command N times in a row and stops at the first failure, to show a suite does not
# flake: scripts/repeat.sh 30 tests/lab/run.sh
set -uo pipefail
n=$1
shift
for i in $(seq "$n"); do
  start=$(date +%s)
  if ! "$@" >"${REPEAT_LOG:-/tmp/repeat-last.log}" 2>&1; then
    echo "run $i of $n FAILED after $(($(date +%s) - start)) s; its output: ${REPEAT_LOG:-/tmp/repeat-last.log}"
    exit 1
  fi
  echo "run $i of $n passed in $(($(date +%s) - start)) s"
done
echo "all $n runs passed: $*"
