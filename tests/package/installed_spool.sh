#!/usr/bin/env bash
# The installed command as a user without privileges (nobody, whose home is a scratch folder), in a
# network namespace of its own with only loopback and ping sockets open to every group: with the
# collector down its report waits in ~/.local/state/velqor/zelk-spool (the file 0600, the folders 0700),
# nothing goes beside the program, and root with that user's HOME is refused the user's folder; once a
# real velqor-collect answers (a token made by hand), the next run delivers the kept report with its own.
# Usage: tests/package/installed_spool.sh VELQOR_COLLECT   (as root, with the package installed)
set -euo pipefail
collect=$(realpath "$1")
if [ -z "${ZELK_SPOOL_NETNS:-}" ]; then
  exec env ZELK_SPOOL_NETNS=1 unshare -n -- "$0" "$@"
fi
ip link set lo up
sysctl -qw net.ipv4.ping_group_range="0 2147483647"
scratch=$(mktemp -d)
collector=
trap '[ -n "$collector" ] && kill "$collector" 2>/dev/null; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
home=$scratch/home
install -d -o nobody -g "$(id -gn nobody)" -m 700 "$home"
db=$scratch/reports.db
token=$("$collect" --db "$db" token add desk 2>/dev/null)
viewer=$("$collect" --db "$db" viewer add support 2>/dev/null)
url=http://127.0.0.1:8480/v1/reports
fail() {
  echo "installed_spool: $*" >&2
  exit 1
}

# diag USER: one short run of the installed command in the user's home; sets code, out and err.
diag() {
  local as=(runuser -u "$1" --)
  [ "$1" = root ] && as=()
  code=0
  (cd "$home" && "${as[@]}" env -u XDG_STATE_HOME HOME="$home" ZELK_COLLECT_URL="$url" ZELK_COLLECT_TOKEN="$token" \
    ZELK_NO_ASN=1 ZELK_NO_NAMES=1 TG_TOKEN= TG_CHAT= velqor-diag --json --duration 3s 127.0.0.1 \
    >"$scratch/out" 2>"$scratch/err") || code=$?
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
}
idOf() { python3 -c 'import json, sys; print(json.load(sys.stdin)["id"])'; }

diag nobody
[ "$code" = 3 ] || fail "exit $code with the collector down, wanted 3: $err"
[ "$err" = "velqor-diag: collector: connection refused; the report is kept and sent again after the next run" ] ||
  fail "stderr: $err"
state=$home/.local/state/velqor
spool=$state/zelk-spool
for d in "$home/.local" "$home/.local/state" "$state" "$spool"; do
  [ "$(stat -c '%a %U' "$d")" = "700 nobody" ] || fail "$d: $(stat -c '%a %U' "$d")"
done
kept=("$spool"/*.json)
[ "${#kept[@]}" = 1 ] && [ -f "${kept[0]}" ] || fail "kept: ${kept[*]}"
[ "$(stat -c '%a %U' "${kept[0]}")" = "600 nobody" ] || fail "${kept[0]}: $(stat -c '%a %U' "${kept[0]}")"
first=$(idOf <<<"$out")
[ "$(idOf <"${kept[0]}")" = "$first" ] || fail "the kept document is not the run's"
[ ! -e /usr/bin/zelk-spool ] || fail "a spool beside the program"

# Root with the user's HOME (sudo keeps it at times) leaves the user's folder alone.
diag root
[ "$code" = 3 ] || fail "root: exit $code"
[ "$err" = "velqor-diag: collector: connection refused; the report could not be kept ($state belongs to another user: refused)" ] ||
  fail "root: $err"
[ "$(find "$state" -user root | wc -l)" = 0 ] || fail "root left files in the user's folder"

"$collect" --db "$db" --listen 127.0.0.1:8480 2>"$scratch/collect.log" &
collector=$!
for _ in $(seq 100); do
  grep -q 'listening on' "$scratch/collect.log" && break
  sleep 0.1
done
diag nobody
[ "$code" = 0 ] || [ "$code" = 1 ] || fail "exit $code with the collector up: $err"
[ -z "$err" ] || fail "stderr with the collector up: $err"
[ -z "$(ls -A "$spool")" ] || fail "the spool was not emptied: $(ls -A "$spool")"
second=$(idOf <<<"$out")
stored=$(VIEWER=$viewer python3 -c '
import json, os, urllib.request
req = urllib.request.Request("http://127.0.0.1:8480/v1/runs?limit=100",
                             headers={"Authorization": "Bearer " + os.environ["VIEWER"]})
print(" ".join(sorted(r["report"] for r in json.load(urllib.request.urlopen(req, timeout=10))["runs"])))')
[ "$stored" = "$(printf '%s\n' "$first" "$second" | sort | xargs)" ] || fail "stored: $stored"
echo "installed command as nobody: the report kept in ~/.local/state/velqor/zelk-spool (0600 in 0700), root refused the user's folder, and both reports delivered once the collector answered"
