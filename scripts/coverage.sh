#!/usr/bin/env bash
# Which lines and branches of the game the tests reach: builds with GCC's coverage instrumentation in
# build-coverage/ (TALDOR_COVERAGE_BUILD_DIR), runs the whole suite under a virtual X server (extra arguments go
# to ctest, e.g. -L unit), then prints line and branch coverage for each folder of src/ and writes an HTML report
# (build-coverage/coverage/index.html) with Debian's gcovr. A map for finding untested paths, not a gate: a
# failing test is reported and the figures are printed all the same.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TALDOR_COVERAGE_BUILD_DIR:-$root/build-coverage}"
command -v gcovr >/dev/null || { echo "coverage: gcovr is not installed (bash scripts/setup.sh)"; exit 1; }
generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi

# Without optimisation, so that every line and branch of the source is one the counters can see; without the
# compiler cache, which would hand the compiler relative paths that the counters' notes would keep.
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DTALDOR_BUILD_BENCHMARKS=OFF \
  -DTALDOR_COVERAGE=ON -DTALDOR_COMPILER_CACHE=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
find "$build" -name '*.gcda' -delete
status=0
# Not the package tests: an instrumented executable names its build folder (where its counters go), which the
# package rightly refuses, and the packed game is the one the other tests run.
TALDOR_BUILD_DIR="$build" bash "$root/scripts/test-stage.sh" tests -LE package "$@" || status=$?

report="$build/coverage"
rm -rf "$report"
mkdir -p "$report"
# Exceptions' hidden branches and unreachable lines would bury the branches the code writes itself.
gcovr --root "$root" --object-directory "$build" --filter "$root/src/" \
  --exclude-throw-branches --exclude-unreachable-branches \
  --html-details "$report/index.html" --json-summary "$report/summary.json" >/dev/null
python3 - "$report/summary.json" <<'PY'
import collections, json, sys
folders = collections.defaultdict(lambda: [0, 0, 0, 0])
for entry in json.load(open(sys.argv[1]))["files"]:
    parts = entry["filename"].split("/")
    folder = "/".join(parts[:3]) if len(parts) > 3 else "/".join(parts[:2])
    totals = folders[folder]
    totals[0] += entry["line_covered"]; totals[1] += entry["line_total"]
    totals[2] += entry["branch_covered"]; totals[3] += entry["branch_total"]
def percent(covered, total):
    return f"{100.0 * covered / total:5.1f} %" if total else "    -  "
print(f"{'folder':34} {'lines':>18} {'branches':>18}")
overall = [0, 0, 0, 0]
for folder in sorted(folders):
    t = folders[folder]
    overall = [a + b for a, b in zip(overall, t)]
    print(f"{folder:34} {percent(t[0], t[1])} {t[0]:5}/{t[1]:<5} {percent(t[2], t[3])} {t[2]:5}/{t[3]:<5}")
t = overall
print(f"{'all of src/':34} {percent(t[0], t[1])} {t[0]:5}/{t[1]:<5} {percent(t[2], t[3])} {t[2]:5}/{t[3]:<5}")
PY
echo "coverage: HTML report in ${report#"$root"/}/index.html"
if [ "$status" -ne 0 ]; then echo "coverage: some tests failed (ctest status $status); the figures count what ran"; fi
