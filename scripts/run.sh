#!/usr/bin/env bash
# Installs what is needed, builds the Windows program and starts it under Wine.
# Without a display it runs on Xvfb in a network namespace of its own with no route out (so
# neither the default target nor the update site is contacted), saves a screenshot and stops.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)" --target velqor-diagnostic-tool
exe=build/windows/velqor-diagnostic-tool.exe
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -n "${DISPLAY:-}" ]; then
  exec wine "$exe"
fi

if [ "$(id -u)" -eq 0 ]; then
  isolate=(unshare -n)
else
  isolate=(unshare -rn)
fi
shot=$PWD/build/screenshot.png
prefix=$(mktemp -d /tmp/zelk-run-XXXXXX)
"${isolate[@]}" env WINEPREFIX="$prefix" SHOT="$shot" EXE="$exe" bash -c '
  ip link set lo up 2>/dev/null || true
  export DISPLAY=:97
  Xvfb :97 -screen 0 1100x700x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  wineboot -i >/dev/null 2>&1 || true
  wine "$EXE" &
  sleep 10
  import -window root "$SHOT"
  wineserver -k 2>/dev/null || true
  kill $xvfb
'
rm -rf "$prefix"
echo "No display: the tool ran on Xvfb without network; its window is in $shot"
