#!/usr/bin/env bash
# One stage of tests, as scripts/test.sh runs it (without its records) and scripts/stability.sh repeats it:
#   bash scripts/test-stage.sh tests [ctest arguments...]   every CTest test of build/ on the tests' own machine
#                                                            (scripts/test-machine.sh), as many at once as there
#                                                            are cores to run them
#   bash scripts/test-stage.sh sanitized-tests              tests/sanitize/run.sh with build-asan/ and build/
# The builds must be there (scripts/build.sh, scripts/build.sh sanitized).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TALDOR_BUILD_DIR:-$root/build}"
sanitized="${TALDOR_SANITIZE_BUILD_DIR:-$root/build-asan}"
stage="${1:-}"
shift || true
case "$stage" in
  tests) cd "$build" && exec bash "$root/scripts/test-machine.sh" ctest --output-on-failure -j "$(nproc)" "$@" ;;
  sanitized-tests) exec bash "$root/tests/sanitize/run.sh" "$sanitized" "$build" ;;
  *)
    echo "usage: bash scripts/test-stage.sh tests|sanitized-tests [ctest arguments...]" >&2
    exit 2
    ;;
esac
