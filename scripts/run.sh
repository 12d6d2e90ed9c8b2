#!/usr/bin/env bash
# Installs what is needed, builds the Windows program and starts it under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)"
exe=build/windows/velqor-diagnostic-tool.exe
if [ ! -f "$exe" ]; then
  echo "Built the core library and its tests (build/windows); the window program is not part of this build yet."
  exit 0
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$exe"
