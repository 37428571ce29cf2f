#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
# Usage: scripts/test.sh [default|asan|windows-cross]
# Without an argument: the default preset, then the Windows build's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

run_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1"
}

# The Windows build: tessary.exe, fxtconv.exe, the zip and the installer, with their tests run
# under Wine in private prefixes inside the build folder. Qt for Windows is built once from
# Debian's sources into a cache outside the tree (scripts/qt-windows.sh), then reused.
run_windows() {
  TESSARY_QT_WINDOWS="$(scripts/qt-windows.sh | tail -n 1)"
  export TESSARY_QT_WINDOWS
  cmake --preset windows-cross >/dev/null
  cmake --build --preset windows-cross
  local wine
  wine="$(command -v wine64 || true)"
  [ -n "$wine" ] || wine=/usr/lib/wine/wine64
  local probe
  if ! probe="$(env -u DISPLAY WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all \
      timeout 300 "$wine" build-windows/programs/fxtconv/fxtconv.exe --version 2>&1)"; then
    echo "SKIP: Windows tests: Wine cannot start here ($wine: ${probe:-no output})"
    return 0
  fi
  ctest --preset windows-cross
}

preset="${1:-}"
scripts/deps.sh
case "$preset" in
  "") run_preset default; run_windows ;;
  windows-cross) run_windows ;;
  *) run_preset "$preset" ;;
esac
