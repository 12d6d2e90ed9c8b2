#!/bin/sh
# Runs one test command beside the loopback HTTP stub (http_stub.py) and stops the stub afterwards.
# The test finds the stub through ZELK_STUB_PORT, ZELK_STUB_CLOSED_PORT and ZELK_STUB_DIR.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zelk-stub.XXXXXX")
: >"$work/ports"
python3 "$here/http_stub.py" --dir "$work/files" >"$work/ports" 2>"$work/stub.err" &
stub=$!
prefix=
cleanup() {
  kill "$stub" 2>/dev/null
  wait "$stub" 2>/dev/null
  [ -n "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

i=0
while [ "$(wc -l <"$work/ports")" -lt 2 ]; do
  i=$((i + 1))
  if [ "$i" -gt 200 ] || ! kill -0 "$stub" 2>/dev/null; then
    echo "run_with_stub: the HTTP stub did not start" >&2
    cat "$work/stub.err" >&2
    exit 1
  fi
  sleep 0.05
done
ZELK_STUB_PORT=$(sed -n 1p "$work/ports")
ZELK_STUB_CLOSED_PORT=$(sed -n 2p "$work/ports")
ZELK_STUB_DIR="$work/files"
export ZELK_STUB_PORT ZELK_STUB_CLOSED_PORT ZELK_STUB_DIR
# Requests go straight to 127.0.0.1: no proxy from the environment (Wine's WinHTTP reads http_proxy).
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY

# Wine creates sockets in its wineserver, so in an isolated network namespace the server must run
# there too: one left over from outside (wineboot, another test) would send every connection to the
# outer namespace's loopback. A copy of the prefix gets a server of its own, started in here.
case "${1##*/}" in
  wine | wine64)
    if [ "${ZELK_TEST_ISOLATED:-}" = 1 ]; then
      prefix="$work/wine"
      if ! cp -a "${WINEPREFIX:-$HOME/.wine}" "$prefix" 2>/dev/null; then
        rm -rf "$prefix"
        WINEPREFIX=$prefix wineboot -i >/dev/null 2>&1
      fi
      export WINEPREFIX="$prefix"
    fi
    ;;
esac

"$@"
exit $?
