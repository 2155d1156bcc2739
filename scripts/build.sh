#!/usr/bin/env bash
# Configures and builds the game and its tests into build/ (incremental when already built).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TALDOR_BUILD_DIR:-$root/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$build" -j "$(nproc)"
