#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor (any arguments go to it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
if [ -x build/programs/tessary/tessary ]; then
  exec build/programs/tessary/tessary "$@"
else
  exec build/programs/fxtconv/fxtconv --help
fi
