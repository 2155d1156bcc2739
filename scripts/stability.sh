#!/usr/bin/env bash
# Runs the two stages of tests (the CTest stage and the sanitized tests, scripts/test-stage.sh) again and again,
# without the test records, under chosen conditions, and prints a table of passes, failures and wall times.
#   bash scripts/stability.sh [<condition>:<runs>]...     default: all:5 pinned:3 loaded:3
# Conditions: all (every core of this process), pinned (two cores, taskset -c 0,1), loaded (every core, beside a
# busy loop on each of the machine's cores for as long as the run lasts).
# The builds must be there: bash scripts/build.sh && bash scripts/build.sh sanitized. The output of every run is
# kept in build/stability/<condition>-<run>-<stage>.log; the table is also written to build/stability/table.txt.
# Exits 1 when any run failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TALDOR_BUILD_DIR:-$root/build}"
logs="$build/stability"
mkdir -p "$logs"
if [ "$#" -eq 0 ]; then set -- all:5 pinned:3 loaded:3; fi

load_pids=()
stop_load() {
  if [ "${#load_pids[@]}" -gt 0 ]; then kill "${load_pids[@]}" 2>/dev/null || true; fi
  wait "${load_pids[@]}" 2>/dev/null || true
  load_pids=()
}
trap stop_load EXIT
start_load() {
  local cores
  cores="$(getconf _NPROCESSORS_ONLN)"
  for _ in $(seq "$cores"); do
    bash -c 'while :; do :; done' &
    load_pids+=("$!")
  done
}

rows=()
failures_total=0
for spec in "$@"; do
  condition="${spec%%:*}"
  runs="${spec##*:}"
  prefix=()
  case "$condition" in
    all) ;;
    pinned) prefix=(taskset -c 0,1) ;;
    loaded) ;;
    *)
      echo "stability: unknown condition '$condition' (all, pinned or loaded)" >&2
      exit 2
      ;;
  esac
  for stage in tests sanitized-tests; do
    failures=0
    seconds=()
    for run in $(seq "$runs"); do
      if [ "$condition" = loaded ]; then start_load; fi
      log="$logs/$condition-$run-$stage.log"
      start=$SECONDS
      status=0
      "${prefix[@]}" bash "$root/scripts/test-stage.sh" "$stage" >"$log" 2>&1 </dev/null || status=$?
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
    rows+=("$(printf '%-8s %-16s %5d %9d %8d %8d %8d' "$condition" "$stage" "$runs" "$failures" \
      "$(head -1 <<<"$sorted")" "$(( ($(paste -sd+ <<<"$sorted")) / runs ))" "$(tail -1 <<<"$sorted")")")
  done
done

{
  echo "cores: $(nproc) of $(getconf _NPROCESSORS_ONLN); $(date -u '+%Y-%m-%d %H:%M UTC')"
  printf '%-8s %-16s %5s %9s %8s %8s %8s\n' condition stage runs failures "min s" "mean s" "max s"
  printf '%s\n' "${rows[@]}"
} | tee "$logs/table.txt"
[ "$failures_total" -eq 0 ]
