#!/usr/bin/env bash
# The frame-time picture script on small per-frame files: one file, then the game's and the floor program's
# side by side. Each picture must be well-formed XML and hold every file's series and histogram, with the
# median and the 99th percentile of its measured frames; a file without the frame columns is refused.
#   bash tests/bench/plot_frames_test.sh <source root>
set -euo pipefail
root="$1"
fixtures="$root/tests/bench/fixtures"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
expect() {
  if grep -qF -- "$2" "$1"; then echo "ok: $(basename "$1") holds '$2'"; else
    echo "FAILED: $(basename "$1") lacks '$2'"; failures=$((failures + 1)); fi
}

# One file: the game's columns, four warm-up frames, a slow last frame that only the 99th percentile feels.
bash "$root/scripts/plot-frames.sh" "$fixtures/game_frames.csv" "$work/one.svg"
xmllint --noout "$work/one.svg"
expect "$work/one.svg" "<title>game_frames</title>"
expect "$work/one.svg" "<title>warm-up</title>"
expect "$work/one.svg" "<title>game_frames histogram</title>"
expect "$work/one.svg" "median 6.000 ms"
expect "$work/one.svg" "p99 26.550 ms"

# Two files side by side: the floor program's file has only the frame, warm-up and frame time columns.
bash "$root/scripts/plot-frames.sh" "$fixtures/game_frames.csv" "$fixtures/floor_frames.csv" "$work/two.svg"
xmllint --noout "$work/two.svg"
for series in game_frames floor_frames; do
  expect "$work/two.svg" "<title>$series</title>"
  expect "$work/two.svg" "<title>$series histogram</title>"
done
expect "$work/two.svg" "median 2.250 ms"
expect "$work/two.svg" "p99 2.500 ms"
# Names with spaces (the benchmark's picture names its files "game 800x800.csv" and so on) keep their titles.
cp "$fixtures/floor_frames.csv" "$work/floor program 800x800.csv"
bash "$root/scripts/plot-frames.sh" "$work/floor program 800x800.csv" "$work/spaces.svg"
xmllint --noout "$work/spaces.svg"
expect "$work/spaces.svg" "<title>floor program 800x800</title>"
expect "$work/spaces.svg" "median 2.250 ms"

# A file that is no per-frame file is refused, and no picture is left under the name.
printf 'a,b\n1,2\n' > "$work/other.csv"
if bash "$root/scripts/plot-frames.sh" "$work/other.csv" "$work/bad.svg" 2>"$work/err.txt"; then
  echo "FAILED: a file without frame columns was drawn"; failures=$((failures + 1))
else
  expect "$work/err.txt" "has no frame and frame_ms columns"
fi
[ ! -e "$work/bad.svg" ] || { echo "FAILED: a picture was left for the refused file"; failures=$((failures + 1)); }

echo "$failures failed"
[ "$failures" -eq 0 ]
