#!/usr/bin/env bash
# The GUI tests: the Windows program under Wine on Xvfb in the lab's client namespace, with the lab
# DNS, and the HTTP stub on the namespace's own 127.0.0.1:8765 as update site and Telegram stand-in.
# The program is built once more for this with the stand-in as its Telegram base URL.
# `run.sh --bench` measures the program instead (tests/gui/bench.py); `run.sh TEST...` runs only the
# tests of those names (gui_test.py's functions).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)" --target wintext fake_build planted_dll dll_probe >/dev/null
gui_build() {  # folder, extra cache settings...
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-posix.cmake -DCMAKE_BUILD_TYPE=Release \
    -DZELK_TESTS=OFF -DZELK_WERROR=ON -DZELK_TELEGRAM_API_BASE=http://127.0.0.1:8765/tg "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target velqor-diagnostic-tool >/dev/null
}
gui_build build/windows-gui
# A second build that holds a public key and installs only signed updates. The tests' keys are made
# here, never committed: one that signs, one that must be refused.
keys=build/gui-keys
mkdir -p "$keys"
for k in signing other; do
  [ -f "$keys/$k.pem" ] || openssl ecparam -name prime256v1 -genkey -noout -out "$keys/$k.pem"
done
openssl ec -in "$keys/signing.pem" -pubout -out "$keys/signing-public.pem" 2>/dev/null
if [ "${1:-}" != "--bench" ]; then
  gui_build build/windows-gui-signed -DZELK_UPDATE_PUBKEY="$PWD/$keys/signing-public.pem"
fi

. tests/lab/session.sh
lab_session gui g
shots=${ZELK_GUI_SHOTS:-build/gui-shots}
mkdir -p "$shots" "$work/stub"

# Another session's window tests may hold :91; ZELK_GUI_DISPLAY picks another display number.
display=${ZELK_GUI_DISPLAY:-91}
export DISPLAY=:$display
# A desktop session has X resources (xrdb); a bare Xvfb has none, and Xlib then reads the resource
# files again at every font selection, which would be charged to the program here.
printf 'velqor.test: 1\n' >"$work/xdefaults"
export XENVIRONMENT=$work/xdefaults
# Both end with the namespace; disowned so their end is not reported as a failure. The screen holds
# the main window at its default size at 144 DPI (1440 by 840 from 105, 120).
ip netns exec "$client" Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
disown
ip netns exec "$client" python3 tests/support/http_stub.py --dir "$work/stub" --port 8765 >/dev/null &
disown
lab_wine

export ZELK_GUI_EXE=$PWD/build/windows-gui/velqor-diagnostic-tool.exe
export ZELK_GUI_WINTEXT=$PWD/build/windows/tests/wintext.exe
export ZELK_GUI_FAKE_BUILD=$PWD/build/windows/tests/fake_build.exe
export ZELK_GUI_SIGNED_EXE=$PWD/build/windows-gui-signed/velqor-diagnostic-tool.exe
export ZELK_GUI_SIGNING_KEY=$PWD/$keys/signing.pem ZELK_GUI_OTHER_KEY=$PWD/$keys/other.pem
export ZELK_GUI_PLANTED_DLL=$PWD/build/windows/tests/planted_dll.dll
export ZELK_GUI_DLL_PROBE=$PWD/build/windows/tests/dll_probe.exe
export ZELK_GUI_STUB_DIR=$work/stub
export ZELK_GUI_SHOTS=$PWD/$shots
export ZELK_GUI_LAB=$PWD/$lab ZELK_GUI_LAB_ID=$id
export ZELK_GUI_COLLECT=$PWD/build/native/velqor-collect
if [ "${1:-}" = "--bench" ]; then
  # As a customer's path might be: a fifth of the probes lost from hop 3 on.
  $lab loss "$id" r3 "${ZELK_BENCH_LOSS:-20}"
  ip netns exec "$client" python3 tests/gui/bench.py
else
  ip netns exec "$client" python3 tests/gui/gui_test.py "$@"
fi
