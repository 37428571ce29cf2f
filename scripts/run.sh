#!/usr/bin/env bash
# Installs what running needs, builds the two programs alone and starts the editor (any
# arguments go to it). The test command (scripts/test.sh) installs and builds everything else.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
if [ ! -f build-run/build.ninja ]; then
  cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_BUILD_TESTS=OFF \
    -DTESSARY_BUILD_BENCH=OFF >/dev/null
fi
cmake --build build-run --target tessary fxtconv
exec build-run/programs/tessary/tessary "$@"
