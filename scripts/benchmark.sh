#!/usr/bin/env bash
# Measures the game against Debian's vkcube in one run, at the same window size under the same driver, and
# prints the ratios with whether each speed goal is met. Takes a few minutes; not part of the test suite.
#   bash scripts/benchmark.sh            (uses build/bin/taldor, building it when missing)
# Environment: TALDOR_BIN (the game executable), FRAMES (measured frames, default 300).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# Without a display, run the whole measurement under one private virtual X server.
if [ -z "${TALDOR_BENCHMARK_DISPLAY:-}" ]; then
  export TALDOR_BENCHMARK_DISPLAY=1
  exec bash "$root/scripts/with-display.sh" bash "$0" "$@"
fi

game="${TALDOR_BIN:-$root/build/bin/taldor}"
if [ ! -x "$game" ]; then bash "$root/scripts/build.sh" >/dev/null; fi
command -v vkcube >/dev/null || { echo "vkcube is not installed (Debian package vulkan-tools)"; exit 1; }
frames="${FRAMES:-300}"
width=800
height=800

# A private copy of the game with an 800 x 800 window, whatever the project's settings say.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/bin"
cp -r "$root/assets" "$work/tree/assets"
printf '# project marker for the asset lookup\n' > "$work/tree/CMakeLists.txt"
printf '[window]\nwidth = %s\nheight = %s\nfullscreen = false\ntitle = TALDOR 2023\n' "$width" "$height" \
  > "$work/tree/assets/settings/window.ini"
cp "$game" "$work/tree/bin/taldor"
game="$work/tree/bin/taldor"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Wall seconds and peak resident kilobytes of one command, as "seconds kilobytes".
measure() { /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >"$work/out.txt" 2>&1 || true; cat "$work/time.txt" | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }
verdict() { awk -v r="$1" -v limit="$2" 'BEGIN { print (r <= limit ? "met" : "MISSED") }'; }

echo "driver: $(vulkaninfo --summary 2>/dev/null | awk -F= '/deviceName/ { gsub(/^ +/, "", $2); print $2; exit }')"
echo "window: ${width} x ${height}; measured frames: $frames"

echo "measuring start-up: 5 headless one-frame runs of each ..."
: > "$work/game_start.txt"; : > "$work/cube_start.txt"
for _ in 1 2 3 4 5; do
  (cd "$work" && measure "$game" --run_headless) >> "$work/game_start.txt"
  measure vkcube --c 1 --width "$width" --height "$height" >> "$work/cube_start.txt"
done
game_start=$(cut -d' ' -f1 < "$work/game_start.txt" | median)
cube_start=$(cut -d' ' -f1 < "$work/cube_start.txt" | median)
game_rss=$(cut -d' ' -f2 < "$work/game_start.txt" | median)
cube_rss=$(cut -d' ' -f2 < "$work/cube_start.txt" | median)

echo "measuring vkcube's frame time: $frames frames beyond its first, three times ..."
: > "$work/cube_frame.txt"
for _ in 1 2 3; do
  one=$(measure vkcube --c 1 --width "$width" --height "$height" | cut -d' ' -f1)
  many=$(measure vkcube --c $((frames + 1)) --width "$width" --height "$height" | cut -d' ' -f1)
  awk -v a="$one" -v b="$many" -v n="$frames" 'BEGIN { printf "%.4f\n", (b - a) * 1000 / n }' >> "$work/cube_frame.txt"
done
cube_frame=$(median < "$work/cube_frame.txt")

echo "measuring the game's frames: $frames after its warm-up ..."
(cd "$work" && "$game" --benchmark --frames $((frames + 30)) --fixed_frame_time 16 --benchmark_csv frames.csv \
  > game_benchmark.txt 2>&1)
grep '^benchmark ' "$work/game_benchmark.txt"
field() { awk -v key="$2" '$0 ~ "^benchmark " "'"$1"'" { for (i = 1; i < NF; ++i) if ($i == key) { print $(i + 1); exit } }' \
  "$work/game_benchmark.txt"; }
median_ms=$(field frame_ms median)
p99_ms=$(field frame_ms p99)
max_ms=$(field frame_ms max)
cpu_ms=$(field cpu_ms_median total)

echo
echo "goal                                           measured                         ratio   limit  result"
r=$(ratio "$median_ms" "$cube_frame")
printf '%-46s %-32s %-7s %-6s %s\n' "frame median / vkcube frame" "${median_ms} ms / ${cube_frame} ms" "$r" "4" "$(verdict "$r" 4)"
r=$(ratio "$p99_ms" "$median_ms")
printf '%-46s %-32s %-7s %-6s %s\n' "frame p99 / frame median" "${p99_ms} ms / ${median_ms} ms" "$r" "2" "$(verdict "$r" 2)"
r=$(ratio "$max_ms" "$median_ms")
printf '%-46s %-32s %-7s %-6s %s\n' "slowest frame after warm-up / median" "${max_ms} ms / ${median_ms} ms" "$r" "3" "$(verdict "$r" 3)"
r=$(ratio "$game_start" "$cube_start")
printf '%-46s %-32s %-7s %-6s %s\n' "headless start-up / vkcube --c 1 (medians)" "${game_start} s / ${cube_start} s" "$r" "5" "$(verdict "$r" 5)"
printf '%-46s %-32s %-7s %-6s %s\n' "game CPU per frame (update+upload+record)" "${cpu_ms} ms" "-" "1 ms" \
  "$(awk -v c="$cpu_ms" 'BEGIN { print (c <= 1 ? "met" : "MISSED") }')"
r=$(ratio "$game_rss" "$cube_rss")
printf '%-46s %-32s %-7s %-6s %s\n' "peak memory, headless / vkcube --c 1" "${game_rss} kB / ${cube_rss} kB" "$r" "3" "$(verdict "$r" 3)"
