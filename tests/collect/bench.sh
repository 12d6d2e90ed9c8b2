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
# A reporter token for each of the load's reporters (the collector counts reporters by token), put
# straight into the database: enrolling 100 000 one by one would take minutes. The tokens go to a file
# of the scratch folder, which the load client reads.
tokens_for() {  # database count
  $py - "$1" "$2" "$scratch/tokens" "$pg_bin/psql" <<'PY'
import hashlib, os, subprocess, sys
db, count, out, psql = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
tokens = [os.urandom(32).hex() for _ in range(count)]
rows = [("bench:%d" % i, hashlib.sha256(t.encode()).hexdigest()) for i, t in enumerate(tokens)]
if db.startswith("postgres"):
    copy = "".join("%s\t%s\t0\n" % r for r in rows)
    subprocess.run([psql, "-q", db, "-c", "COPY reporter_tokens (name, token_hash, created) FROM STDIN"],
                   input=copy.encode(), check=True)
else:
    import sqlite3
    c = sqlite3.connect(db)
    c.executemany("INSERT INTO reporter_tokens (name, token_hash, created) VALUES (?, ?, 0)", rows)
    c.commit()
    c.close()
with open(os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
    f.write("\n".join(tokens) + "\n")
PY
  export ZELK_BENCH_TOKENS=$scratch/tokens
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
    "$collector" --db "$db" token list >/dev/null  # the schema, for tokens_for
    tokens_for "$db" 20000
    start "$db"
    "$load" 127.0.0.1 18480 "$scratch/templates.jsonl" "$clients" 20000 1 20000
    printf '   collector memory: '
    memory
    stop
  done

  reports=$($py -c "import math; print(math.ceil($runs / $per_report))")
  echo "== $backend: a store of $runs runs ($reports reports over 30 days, 100 000 reporters)"
  db=$(db_for "$backend")
  viewer=$("$collector" --db "$db" viewer add bench 2>/dev/null)
  tokens_for "$db" 100000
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
