#!/usr/bin/env bash
# The collector's benchmark (not a test; prints figures for a person to read): reports stored per second
# with 8 and 64 clients on SQLite and on PostgreSQL, then a store filled with a million runs over 30 days
# and the response times of the page and the API on it, and the collector's memory throughout.
# Usage: tests/collect/bench.sh [sqlite|postgres ...]   (after cmake --build build/native; runs a while:
#        the fill posts about 860 000 reports per database)
# ZELK_BENCH_RUNS (default 1000000) sets the fill; ZELK_BENCH_KEEP=1 keeps the databases.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/native
collector=$PWD/$build/velqor-collect
load=$PWD/$build/tests/collect_bench_load
py=/usr/bin/python3
runs=${ZELK_BENCH_RUNS:-1000000}
backends=("$@")
[ ${#backends[@]} -gt 0 ] || backends=(sqlite postgres)

. tests/collect/pg.sh
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelk-collect-bench.XXXXXX")
pg_home=
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  pg_stop
  [ -n "$pg_home" ] && rm -rf "$pg_home"
  [ -n "${ZELK_BENCH_KEEP:-}" ] && echo "kept $scratch" || rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Templates: a day of seeded reports, each posted many times with a fresh id, reporter and start.
$py tests/collect/seed.py --reports 3000 --seed 5 >"$scratch/templates.jsonl"
per_report=$($py -c "
import json,sys
docs=[json.loads(l) for l in open('$scratch/templates.jsonl')]
print(sum(len([r for r in (d['ipv4'],d['ipv6']) if r]) if 'comparison' in d else 1 for d in docs)/len(docs))")

if [[ " ${backends[*]} " == *" postgres "* ]]; then
  pg_home=$(mktemp -d "${TMPDIR:-/tmp}/zelk-collect-pg.XXXXXX")
  pg_start "$pg_home" >/dev/null
fi

db_for() {  # backend name -> a fresh database (called in a subshell: it starts nothing)
  if [ "$1" = sqlite ]; then
    rm -f "$scratch"/reports.db*
    echo "$scratch/reports.db"
  else
    pg_as "$pg_bin/psql" -q -h "$pg_home/sock" -U velqor -d velqor -c 'DROP SCHEMA public CASCADE' \
      -c 'CREATE SCHEMA public' >/dev/null 2>&1
    echo "$ZELK_COLLECT_PG"
  fi
}

start() {  # database
  : >"$scratch/collector.log"
  # The load's few tokens post far more than an installation may in an hour.
  "$collector" --db "$1" --listen 127.0.0.1:18480 --reports-per-token 0 2>>"$scratch/collector.log" &
  server=$!
  for _ in $(seq 100); do grep -q listening "$scratch/collector.log" && return; sleep 0.1; done
  echo "the collector did not start" >&2
  exit 1
}
stop() {
  kill "$server"
  wait "$server" || true
  server=
}
memory() { awk '/VmHWM|VmRSS/ {printf "%s %d MiB  ", $1, $2 / 1024}' "/proc/$server/status"; echo; }

for backend in "${backends[@]}"; do
  echo "== $backend: reports stored per second (20 000 reports, a fresh database each)"
  for clients in 8 64; do
    db=$(db_for "$backend")
    ZELK_BENCH_TOKEN=$("$collector" --db "$db" token add bench 2>/dev/null)
    export ZELK_BENCH_TOKEN
    start "$db"
    "$load" 127.0.0.1 18480 "$scratch/templates.jsonl" "$clients" 20000 1 20000
    printf '   collector memory: '
    memory
    stop
  done

  reports=$($py -c "import math; print(math.ceil($runs / $per_report))")
  echo "== $backend: a store of $runs runs ($reports reports over 30 days, 100 000 reporters)"
  db=$(db_for "$backend")
  ZELK_BENCH_TOKEN=$("$collector" --db "$db" token add bench 2>/dev/null)
  export ZELK_BENCH_TOKEN
  viewer=$("$collector" --db "$db" viewer add bench 2>/dev/null)
  start "$db"
  first=$(( $(date -u -d 2026-11-16 +%s) ))
  "$load" 127.0.0.1 18480 "$scratch/templates.jsonl" 8 "$reports" 30 100000 "$first"
  printf '   collector memory after the fill: '
  memory
  [ "$backend" = sqlite ] && echo "   database: $(du -sh "$scratch/reports.db" | cut -f1)"
  [ "$backend" = postgres ] && echo "   database: $(pg_as "$pg_bin/psql" -At -h "$pg_home/sock" -U velqor -d velqor \
    -c "SELECT pg_size_pretty(pg_database_size('velqor'))")"
  ZELK_BENCH_VIEWER=$viewer $py tests/collect/bench_queries.py 18480 bench $((first + 29 * 86400))
  printf '   collector memory after the queries: '
  memory
  stop
done
