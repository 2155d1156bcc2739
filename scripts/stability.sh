#!/usr/bin/env bash
# Runs the two stages of tests (the CTest stage and the sanitized tests, scripts/test-stage.sh) again and again,
# without the test records, under chosen conditions, and prints a table of passes, failures and wall times.
#   bash scripts/stability.sh [<condition>:<runs>]... [-- <ctest arguments>...]
#                                                         default: all:5 pinned:3 loaded:3
# Conditions: all (every core of this process), pinned (two cores, taskset -c 0,1), loaded (beside a busy loop on
# each core the run may use, for as long as the run lasts: every core of the machine, or the two pinned ones), or
# several joined by '+' (pinned+loaded: two cores, each beside a busy loop).
# Given CTest arguments, only the CTest stage runs, with them: one family of tests many times, say
#   bash scripts/stability.sh all:10 pinned+loaded:20 -- -R sound_
# The builds must be there: bash scripts/build.sh && bash scripts/build.sh sanitized. The output of every run is
# kept in build/stability/<condition>-<run>-<stage>.log; the table is also written to build/stability/table.txt.
# Exits 1 when any run failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TALDOR_BUILD_DIR:-$root/build}"
logs="$build/stability"
mkdir -p "$logs"
specs=()
while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
  specs+=("$1")
  shift
done
stages=(tests sanitized-tests)
ctest_arguments=()
if [ "$#" -gt 0 ]; then
  shift
  ctest_arguments=("$@")
  stages=(tests)
fi
if [ "${#specs[@]}" -eq 0 ]; then specs=(all:5 pinned:3 loaded:3); fi

pinned_cores=0,1
load_pids=()
stop_load() {
  if [ "${#load_pids[@]}" -gt 0 ]; then kill "${load_pids[@]}" 2>/dev/null || true; fi
  wait "${load_pids[@]}" 2>/dev/null || true
  load_pids=()
}
trap stop_load EXIT
# start_load <pinned>: a busy loop on each core the run may use.
start_load() {
  local cores
  if [ "$1" = 1 ]; then
    for core in ${pinned_cores//,/ }; do
      taskset -c "$core" bash -c 'while :; do :; done' &
      load_pids+=("$!")
    done
  else
    cores="$(getconf _NPROCESSORS_ONLN)"
    for _ in $(seq "$cores"); do
      bash -c 'while :; do :; done' &
      load_pids+=("$!")
    done
  fi
}

rows=()
failures_total=0
for spec in "${specs[@]}"; do
  condition="${spec%%:*}"
  runs="${spec##*:}"
  if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]] || [ "$spec" = "$condition" ]; then
    echo "stability: '$spec' is no <condition>:<runs>" >&2
    exit 2
  fi
  pinned=0
  loaded=0
  IFS=+ read -ra parts <<<"$condition"
  for part in "${parts[@]}"; do
    case "$part" in
      all) ;;
      pinned) pinned=1 ;;
      loaded) loaded=1 ;;
      *)
        echo "stability: unknown condition '$part' (all, pinned or loaded, or several joined by '+')" >&2
        exit 2
        ;;
    esac
  done
  prefix=()
  if [ "$pinned" = 1 ]; then prefix=(taskset -c "$pinned_cores"); fi
  for stage in "${stages[@]}"; do
    arguments=()
    if [ "$stage" = tests ]; then arguments=("${ctest_arguments[@]}"); fi
    failures=0
    seconds=()
    for run in $(seq "$runs"); do
      if [ "$loaded" = 1 ]; then start_load "$pinned"; fi
      log="$logs/$condition-$run-$stage.log"
      start=$SECONDS
      status=0
      "${prefix[@]}" bash "$root/scripts/test-stage.sh" "$stage" "${arguments[@]}" >"$log" 2>&1 </dev/null || status=$?
      took=$((SECONDS - start))
      stop_load
      seconds+=("$took")
      if [ "$status" -ne 0 ]; then
        failures=$((failures + 1))
        echo "stability: $condition run $run, $stage: FAILED (status $status, $took s): $log"
        grep -E '\*\*\*Failed|\*\*\*Timeout|Failed  |FAILED|^sanitize:.*differ' "$log" | head -20 || true
      else
        echo "stability: $condition run $run, $stage: passed in $took s"
      fi
    done
    failures_total=$((failures_total + failures))
    sorted="$(printf '%s\n' "${seconds[@]}" | sort -n)"
    rows+=("$(printf '%-14s %-16s %5d %9d %8d %8d %8d' "$condition" "$stage" "$runs" "$failures" \
      "$(head -1 <<<"$sorted")" "$(( ($(paste -sd+ <<<"$sorted")) / runs ))" "$(tail -1 <<<"$sorted")")")
  done
done

{
  echo "cores: $(nproc) of $(getconf _NPROCESSORS_ONLN); $(date -u '+%Y-%m-%d %H:%M UTC')"
  if [ "${#ctest_arguments[@]}" -gt 0 ]; then echo "tests: ctest ${ctest_arguments[*]}"; fi
  printf '%-14s %-16s %5s %9s %8s %8s %8s\n' condition stage runs failures "min s" "mean s" "max s"
  printf '%s\n' "${rows[@]}"
} | tee "$logs/table.txt"
[ "$failures_total" -eq 0 ]
