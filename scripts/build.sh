#!/usr/bin/env bash
# Configures build/ and builds into it, incrementally.
#   bash scripts/build.sh game   only the game's executable (scripts/run.sh)
#   bash scripts/build.sh        everything: the game, its tools, tests and benchmarks (scripts/test.sh)
# Both scopes share one build folder with the same compiler flags (warnings as errors included), so that the
# full build after a game-only one compiles only what the game did not need.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TALDOR_BUILD_DIR:-$root/build}"
scope="${1:-all}"
common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALDOR_WERROR=ON)

case "$scope" in
  game)
    # A folder already configured for everything stays so; the game target is the same either way.
    if [ ! -f "$build/CMakeCache.txt" ]; then
      cmake -S "$root" -B "$build" "${common[@]}" -DTALDOR_BUILD_TESTS=OFF -DTALDOR_BUILD_BENCHMARKS=OFF >/dev/null
    fi
    cmake --build "$build" -j "$(nproc)" --target taldor
    ;;
  all | configure)
    # Configured every time (a few seconds), so that the compile commands that static analysis reads follow
    # every change of the CMake files before anything is built.
    cmake -S "$root" -B "$build" "${common[@]}" -DTALDOR_BUILD_TESTS=ON -DTALDOR_BUILD_BENCHMARKS=ON >/dev/null
    if [ "$scope" = all ]; then cmake --build "$build" -j "$(nproc)"; fi
    ;;
  *)
    echo "usage: bash scripts/build.sh [game|all|configure]" >&2
    exit 2
    ;;
esac
