#!/usr/bin/env bash
# Runs every test: native (plain and with sanitizers), the collector against PostgreSQL and in a
# browser, the Windows build under Wine, the fuzzers briefly, and the network lab. Tests run in a
# network namespace of their own where the machine allows one, so nothing they do can reach another
# host.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
jobs=$(nproc)
fuzz_seconds=${ZELK_FUZZ_SECONDS:-20}

isolated() {
  if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    ZELK_TEST_ISOLATED=1 unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
  else
    "$@"
  fi
}

build() {  # preset [targets...]
  local preset=$1
  shift
  cmake --preset "$preset" -DZELK_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j"$jobs" ${1:+--target "$@"}
}

echo "== the layers of src/"
python3 scripts/check_layers.py

echo "== native"
build native
isolated ctest --preset native

echo "== the Debian package of velqor-diag, and its manual page"
tests/package/check_deb.sh

echo "== the collector: the store and HTTP suites on PostgreSQL, kill -9 and PostgreSQL stopped under load, attacks, the page in chromium"
# In a network namespace of its own (it makes one as root, with only loopback).
timeout 600 tests/collect/run.sh

echo "== native with AddressSanitizer and UndefinedBehaviorSanitizer"
# Without the collector (the preset leaves it out): its reading of outside input runs under both
# sanitizers in the fuzz build, and the rest would add minutes of building.
build native-asan
isolated ctest --preset native-asan

echo "== native with ThreadSanitizer (the code that shares state between tasks)"
build native-tsan test_base test_ownership test_engine test_ui test_collect
isolated ctest --preset native-tsan -R '^(base|ownership|engine|ui|collect)$'

echo "== Windows build under Wine"
build windows
# Wine creates sockets in its server process: prepare the prefix, then make sure no server is left
# outside the namespace, so the one the tests start lives inside it.
wineboot -i >/dev/null 2>&1 || true
wineserver -k 2>/dev/null || true
isolated ctest --preset windows
wineserver -k 2>/dev/null || true

echo "== fuzzers, ${fuzz_seconds}s each"
build fuzz
mkdir -p build/fuzz-artifacts
for f in build/fuzz/tests/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  corpus=$(mktemp -d)
  # A fuzzer with seeds of its own (tests/fuzz/corpus/NAME) starts from them.
  seeds=tests/fuzz/corpus/$(basename "$f")
  if [ -d "$seeds" ]; then cp "$seeds"/* "$corpus"/; fi
  log=$(mktemp)
  # A finding leaves its input in build/fuzz-artifacts and its whole report on screen.
  if ! "$f" -max_total_time="$fuzz_seconds" -max_len=4096 -print_final_stats=0 \
    -artifact_prefix=build/fuzz-artifacts/ "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    exit 1
  fi
  tail -n 2 "$log"
  rm -rf "$corpus" "$log"
done

# The lab and the window tests need root and network namespaces. CI must run them (.ci/run sets
# CI); a developer's machine without them skips them and says so in the last line.
skipped=""
if tests/lab/lab.sh usable; then
  echo "== network lab: real ICMP and DNS through Linux routers in namespaces"
  timeout 900 tests/lab/run.sh

  echo "== the Linux prober against forged echo replies and late answers, in a lab of its own"
  timeout 600 tests/lab/guards.sh 45

  echo "== both families at once on a host whose IPv6 path leaves the IPv4 one, in a lab of its own"
  timeout 600 tests/lab/both.sh

  echo "== velqor-diag posting to velqor-collect, in a lab of its own"
  timeout 300 tests/lab/collect.sh

  echo "== the window under Wine on Xvfb, in the lab"
  # The limit covers the two builds of the program the window tests make (with and without an
  # update key) as well as the tests themselves.
  timeout 1800 tests/gui/run.sh
else
  skipped="the network lab and the window tests (they need root and network namespaces)"
  if [ -n "${CI:-}" ]; then
    echo "FAILED: CI cannot run $skipped" >&2
    exit 1
  fi
fi
if [ -n "$skipped" ]; then
  echo "all tests passed, but SKIPPED $skipped"
else
  echo "all tests passed"
fi
