#!/usr/bin/env bash
# Configures build/ and builds into it, incrementally.
#   bash scripts/build.sh game   only the game's executable (scripts/run.sh)
#   bash scripts/build.sh        everything: the game, its tools, tests and benchmarks (scripts/test.sh)
# Both scopes share one build folder with the same compiler flags (warnings as errors included), so that the
# full build after a game-only one compiles only what the game did not need.
#   bash scripts/build.sh sanitized   the game and its tests with Clang and the sanitizers, in build-asan/
#                                     (TALDOR_SANITIZE_BUILD_DIR), for tests/sanitize/run.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scope="${1:-all}"
build="${TALDOR_BUILD_DIR:-$root/build}"
if [ "$scope" = sanitized ]; then build="${TALDOR_SANITIZE_BUILD_DIR:-$root/build-asan}"; fi
common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALDOR_WERROR=ON)
# Ninja (scripts/setup.sh installs it) starts the next compile the moment a core is free and links no more
# than it must; cmake/CompilerCache.cmake adds the compiler cache and the faster linker. A folder configured
# earlier for another generator is configured afresh.
if command -v ninja >/dev/null; then
  common+=(-G Ninja)
  if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
fi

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
  sanitized)
    # The second compiler judges every line of the game and the tests with warnings as errors, as GCC does.
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${common[@]}" -DTALDOR_SANITIZE=ON \
      -DTALDOR_BUILD_TESTS=ON -DTALDOR_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$build" -j "$(nproc)"
    ;;
  *)
    echo "usage: bash scripts/build.sh [game|all|configure|sanitized]" >&2
    exit 2
    ;;
esac
