#!/usr/bin/env bash
# The collector's tests beyond ctest: the store and HTTP suites against a PostgreSQL 15 server of
# their own, kill -9 under load (SQLite and PostgreSQL), PostgreSQL stopped under load, the collector
# attacked (bombs, slow and idle clients by the thousand), and the page in headless chromium. As root it
# runs in a network namespace with only loopback, so nothing it starts can reach another host; the
# attack and browser tests need that (and root), and are skipped without it.
# Usage: tests/collect/run.sh [--screenshot FILE]   (after cmake --build build/native)
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "$(id -u)" -eq 0 ] && [ -z "${ZELK_COLLECT_NETNS:-}" ] && unshare -n true 2>/dev/null; then
  exec env ZELK_COLLECT_NETNS=1 unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$0" "$@"
fi
build=build/native
collector=$build/velqor-collect
py=/usr/bin/python3
[ -x "$collector" ] && [ -x "$build/tests/test_collect" ] || {
  echo "build velqor-collect and test_collect first (cmake --build build/native)" >&2
  exit 1
}

. tests/collect/pg.sh
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelk-collect.XXXXXX")
pg_home=$(mktemp -d "${TMPDIR:-/tmp}/zelk-collect-pg.XXXXXX")
cleanup() {
  pg_stop
  rm -rf "$scratch" "$pg_home"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

pg_start "$pg_home"
empty_pg() {
  pg_as "$pg_bin/psql" -q -h "$pg_home/sock" -U velqor -d velqor \
    -c 'DROP SCHEMA public CASCADE' -c 'CREATE SCHEMA public' >/dev/null 2>&1
}

echo "== the store suite against PostgreSQL"
"$build/tests/test_collect" --gtest_filter='*postgres*' --gtest_brief=1

echo "== the HTTP suite against PostgreSQL"
empty_pg
$py tests/collect/api_test.py "$collector" "$ZELK_COLLECT_PG"

echo "== kill -9 under load: SQLite, then PostgreSQL"
$py tests/collect/faults.py "$collector" kill "$scratch/kill.db"
empty_pg
$py tests/collect/faults.py "$collector" kill "$ZELK_COLLECT_PG"

echo "== PostgreSQL stopped under load"
empty_pg
$py tests/collect/faults.py "$collector" pg-stop "$ZELK_COLLECT_PG" "$pg_home"

if [ -n "${ZELK_COLLECT_NETNS:-}" ]; then
  echo "== attacks: compressed and oversized bodies, bombs, slow and idle clients, per-address caps"
  $py tests/collect/attack_test.py "$collector"
  echo "== the page in headless chromium"
  $py tests/collect/browser_test.py "$collector" "$@"
elif [ -n "${CI:-}" ]; then
  echo "FAILED: CI cannot run the attack and browser tests (they need root and a network namespace)" >&2
  exit 1
else
  echo "SKIPPED the attack and browser tests: they run as root in a network namespace of their own"
fi
