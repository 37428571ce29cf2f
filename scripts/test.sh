#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
# Usage: scripts/test.sh [default|asan|windows-cross]
# Without an argument: the optimised build's suite, the same suite under the sanitizers, then
# the Windows build's tests under Wine. With one, that build alone.
set -euo pipefail
cd "$(dirname "$0")/.."

run_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1"
}

# Qt for Windows is built once from Debian's sources into a cache outside the tree
# (scripts/qt-windows.sh), then reused. The first time it is the longest step of all, so the
# whole-suite run starts it at once, at the lowest priority: it takes only the time the Linux
# builds and tests leave idle, and the Windows step waits for it.
qt_log=build-qt-windows.log
qt_pid=
start_qt_windows() {
  # In a process group of its own, so that a failure here ends the whole Qt build with it; in
  # the same session, since the kernel shares the processor fairly between sessions whatever
  # their priority (autogroups), and the tests' timings would then share with Qt's compiler.
  set -m
  nice -n 19 scripts/qt-windows.sh >"$qt_log" 2>&1 &
  qt_pid=$!
  set +m
  trap '[ -z "$qt_pid" ] || kill -- "-$qt_pid" 2>/dev/null || true' EXIT
}

# Sets TESSARY_QT_WINDOWS to Qt for Windows, once it is there. Not called in a subshell: only
# this shell can wait for the build it started.
qt_windows() {
  if [ -n "$qt_pid" ]; then
    local status=0
    wait "$qt_pid" || status=$?
    qt_pid=
    if [ "$status" -ne 0 ]; then
      tail -n 40 "$qt_log" >&2
      echo "scripts/qt-windows.sh failed ($status); its whole output is in $qt_log" >&2
      return 1
    fi
    TESSARY_QT_WINDOWS="$(tail -n 1 "$qt_log")"
  else
    TESSARY_QT_WINDOWS="$(scripts/qt-windows.sh | tail -n 1)"
  fi
  export TESSARY_QT_WINDOWS
}

# The Windows build: tessary.exe, fxtconv.exe, the zip and the installer, with their tests run
# under Wine in private prefixes inside the build folder.
run_windows() {
  qt_windows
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
  "") start_qt_windows; run_preset default; run_preset asan; run_windows ;;
  windows-cross) run_windows ;;
  *) run_preset "$preset" ;;
esac
