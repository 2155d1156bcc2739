#!/usr/bin/env bash
# Installs what is missing; checks formatting, the architecture picture and static analysis; builds with
# warnings as errors and runs every test (unit, GPU and end-to-end) under a virtual X server; then builds the
# unit tests again with AddressSanitizer and UndefinedBehaviorSanitizer and runs them.
# TALDOR_SKIP_SANITIZERS=1 leaves out the second configuration.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TALDOR_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"

# The quick checks first, so that a misformatted file or a stale picture shows within seconds.
bash "$root/scripts/check-format.sh"
bash "$root/scripts/architecture-graph.sh" --check

# Static analysis needs only the compile commands, so it runs before the build and fails early. The build
# folder is the one run.sh builds the game in, with the same flags: nothing it compiled is compiled again.
bash "$root/scripts/build.sh" configure
bash "$root/scripts/check-tidy.sh"
bash "$root/scripts/build.sh"
(
  cd "$build"
  bash "$root/scripts/with-display.sh" ctest --output-on-failure -j 2 "$@"
)

if [ "${TALDOR_SKIP_SANITIZERS:-0}" = 1 ]; then
  exit 0
fi
# Only the unit tests run sanitized: the GPU and end-to-end tests spend their time in the driver, which is
# not instrumented, and would double the build.
sanitized="${TALDOR_SANITIZE_BUILD_DIR:-$root/build-asan}"
if [ ! -f "$sanitized/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$sanitized" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALDOR_SANITIZE=ON \
    -DTALDOR_BUILD_BENCHMARKS=OFF
fi
mapfile -t unitTests < <(ctest --test-dir "$sanitized" -N -L unit | sed -n 's/^ *Test *#[0-9]*: *//p')
cmake --build "$sanitized" -j "$(nproc)" --target "${unitTests[@]}"
ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir "$sanitized" -L unit --output-on-failure -j 2
