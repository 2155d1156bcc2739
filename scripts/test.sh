#!/usr/bin/env bash
# Installs what is missing; checks formatting, the architecture picture and static analysis; builds with GCC,
# warnings as errors, and runs every test (unit, GPU and end-to-end) on the tests' own machine
# (scripts/test-machine.sh: a private environment and virtual X server), as many at once as there are cores;
# then builds the game and the tests again with Clang, warnings as errors, AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, and runs with that build the unit tests, a scripted session of the game and
# recordings replayed across the two builds (tests/sanitize/).
# Prints one line per stage with its seconds as it ends, and all of them again at the end.
# TALDOR_SKIP_SANITIZERS=1 leaves out the second configuration.
#
# Compiled objects come from ccache and clang-tidy's passes from ~/.cache/taldor/tidy, both keyed by contents
# and kept outside the clone: a fresh clone on a machine that ran this before compiles and analyses only what
# differs. A stage of tests that passed on this machine with the very same inputs (scripts/inputs-digest.py:
# the clone's files, the builds' executables and test lists, the installed packages and the machine-wide files
# the tests read, the dynamic linker's configuration and cache, the user, kernel, processor and which cores, the
# resource limits, umask and nice level, the variables passed to the tests or seen by the stage's own commands,
# the arguments) passes without running again, and its line says so; its record is kept in ~/.cache/taldor/tests
# (TALDOR_TEST_RECORDS). TALDOR_RERUN_TESTS=1 runs every test anyway, as CI does (.ci/run).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TALDOR_BUILD_DIR:-$root/build}"
sanitized="${TALDOR_SANITIZE_BUILD_DIR:-$root/build-asan}"

stages=()
total=$SECONDS
stage() {
  local name="$1" start=$SECONDS
  shift
  "$@"
  stages+=("$(printf 'stage: %-22s %5d s' "$name" $((SECONDS - start)))")
  echo "${stages[-1]}"
}
summary() {
  echo "---"
  printf '%s\n' "${stages[@]}"
  printf 'stage: %-22s %5d s\n' total $((SECONDS - total))
}
trap summary EXIT

# The stages of tests (scripts/test-stage.sh), named without the clone's folder in the records' digest.
run_stage() {
  bash "$root/scripts/test-stage.sh" "$@"
}

records="${TALDOR_TEST_RECORDS:-${XDG_CACHE_HOME:-$HOME/.cache}/taldor/tests}"
# recorded <what> <build folder>... -- <command...>: the command, unless it passed before with the same inputs.
recorded() {
  local what="$1" folders=()
  shift
  while [ "$1" != -- ]; do folders+=("$1"); shift; done
  shift
  local digest
  digest="$(python3 "$root/scripts/inputs-digest.py" "$root" "${folders[@]}" -- "$what" "$@")"
  if [ "${TALDOR_RERUN_TESTS:-0}" != 1 ] && [ -f "$records/$digest" ]; then
    echo "$what: passed on this machine with the same inputs (${digest:0:16}); TALDOR_RERUN_TESTS=1 runs them again"
    return
  fi
  "$@"
  mkdir -p "$records"
  echo "$what" >"$records/$digest"
}

stage setup bash "$root/scripts/setup.sh"
# The quick checks first, so that a misformatted file or a stale picture shows within seconds.
stage format bash "$root/scripts/check-format.sh"
stage architecture bash "$root/scripts/architecture-graph.sh" --check
# Static analysis needs only the compile commands, so it runs before the build and fails early. The build
# folder is the one run.sh builds the game in, with the same flags: nothing it compiled is compiled again.
stage configure bash "$root/scripts/build.sh" configure
stage tidy bash "$root/scripts/check-tidy.sh"
stage build bash "$root/scripts/build.sh"
stage tests recorded tests "$build" -- run_stage tests "$@"

if [ "${TALDOR_SKIP_SANITIZERS:-0}" = 1 ]; then exit 0; fi
stage sanitized-build bash "$root/scripts/build.sh" sanitized
stage sanitized-tests recorded sanitized-tests "$sanitized" "$build" -- run_stage sanitized-tests
