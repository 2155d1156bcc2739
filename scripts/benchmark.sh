#!/usr/bin/env bash
# Measures the game against two yardsticks in one run, at the same window size under the same driver: Debian's
# vkcube, and our floor program (one full-screen quad sampling the lightmap-sized and noise-sized textures into
# the game's swapchain: what no renderer of the room can undercut). The three run interleaved for several
# rounds; medians are compared and each series' spread is shown. Prints the goals, then the scaling tables
# (window size; no particles against a full pool). Takes several minutes; not part of the test suite.
#   bash scripts/benchmark.sh            (uses build/bin/taldor and build/bin/floor_program, building them when missing)
# Environment: TALDOR_BIN, FLOOR_BIN (the executables), FRAMES (measured frames per run, default 200),
# ROUNDS (rounds at 800 x 800, default 5), SCALE_ROUNDS (rounds per other size, default 3),
# SCALING=0 skips the scaling tables.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# Without a display, run the whole measurement under one private virtual X server.
if [ -z "${TALDOR_BENCHMARK_DISPLAY:-}" ]; then
  export TALDOR_BENCHMARK_DISPLAY=1
  exec bash "$root/scripts/with-display.sh" bash "$0" "$@"
fi

game_bin="${TALDOR_BIN:-$root/build/bin/taldor}"
floor_bin="${FLOOR_BIN:-$root/build/bin/floor_program}"
if [ ! -x "$game_bin" ] || [ ! -x "$floor_bin" ]; then bash "$root/scripts/build.sh" >/dev/null; fi
command -v vkcube >/dev/null || { echo "vkcube is not installed (Debian package vulkan-tools)"; exit 1; }
frames="${FRAMES:-200}"
rounds="${ROUNDS:-5}"
scale_rounds="${SCALE_ROUNDS:-3}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A private copy of the game whose window has the given size, whatever the project's settings say.
game_tree() {
  local tree="$work/tree_$1x$2"
  if [ ! -d "$tree" ]; then
    mkdir -p "$tree/bin"
    cp -r "$root/assets" "$tree/assets"
    printf '# project marker for the asset lookup\n' > "$tree/CMakeLists.txt"
    printf '[window]\nwidth = %s\nheight = %s\nfullscreen = false\ntitle = TALDOR 2023\n' "$1" "$2" \
      > "$tree/assets/settings/window.ini"
    cp "$game_bin" "$tree/bin/taldor"
  fi
  echo "$tree"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# "min..max (spread %)" of a list of numbers; the spread is (max - min) / median.
spread() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%s..%s (%.0f%%)", v[1], v[NR], (m > 0 ? (v[NR] - v[1]) * 100 / m : 0) }'
}
# Wall seconds, peak resident kilobytes and CPU seconds (user + system, every thread) of one command.
measure() {
  /usr/bin/time -f '%e %M %U %S' -o "$work/time.txt" "$@" >"$work/out.txt" 2>&1 || true
  tail -1 "$work/time.txt" | awk '{ printf "%s %s %.3f\n", $1, $2, $3 + $4 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }
verdict() { awk -v r="$1" -v limit="$2" 'BEGIN { print (r <= limit ? "met" : "MISSED") }'; }
# One value after a key on the first line that starts with the given prefix.
field() { awk -v prefix="$2" -v key="$3" 'index($0, prefix) == 1 { for (i = 1; i < NF; ++i) if ($i == key) { print $(i + 1); exit } }' "$1"; }
# Milliseconds per frame from two runs of n frames apart: "<wall> <cpu>" from their "wall rss cpu" lines.
per_frame() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { split(a, x, " "); split(b, y, " ")
  printf "%.3f %.3f\n", (y[1] - x[1]) * 1000 / n, (y[3] - x[3]) * 1000 / n }'; }

# Each prints "<wall ms> <cpu ms>" per frame. Wall time is what a player sees but suffers from whatever else
# the two cores run; CPU time (all threads, driver included) is what the frame costs, and is steadier when
# the machine is shared. vkcube has no frame clock of its own: a run of frames + 1 less a run of one.
cube_frame() {
  local one many
  one=$(measure vkcube --c 1 --width "$1" --height "$2")
  many=$(measure vkcube --c $((frames + 1)) --width "$1" --height "$2")
  echo "$(per_frame "$one" "$many" "$frames" | cut -d' ' -f1) $(per_frame "$one" "$many" "$frames" | cut -d' ' -f2)"
}
# The floor program's and the game's wall time come from their own frame clocks, after their warm-up.
floor_frame() {
  local one many
  one=$(measure "$floor_bin" --width "$1" --height "$2" --frames 1)
  many=$(measure "$floor_bin" --width "$1" --height "$2" --frames $((frames + 1)))
  cp "$work/out.txt" "$work/floor.txt"
  echo "$(field "$work/floor.txt" "benchmark frame_ms" median) $(per_frame "$one" "$many" "$frames" | cut -d' ' -f2)"
}
# Leaves the game's summary in $work/game.txt and its state in state.json.
game_frame() {
  local tree one many
  tree="$(game_tree "$1" "$2")"
  one=$(cd "$tree" && measure ./bin/taldor --frames 30 --fixed_frame_time 16)
  many=$(cd "$tree" && measure ./bin/taldor --benchmark --frames $((frames + 30)) --fixed_frame_time 16 \
    --state_report "$work/state.json")
  cp "$work/out.txt" "$work/game.txt"
  echo "$(field "$work/game.txt" "benchmark frame_ms" median) $(per_frame "$one" "$many" "$frames" | cut -d' ' -f2)"
}
live_particles() { sed -n 's/.*"liveParticles": \([0-9]*\).*/\1/p' "$work/state.json"; }

echo "driver: $(vulkaninfo --summary 2>/dev/null | awk -F= '/deviceName/ { gsub(/^ +/, "", $2); print $2; exit }')"
echo "measured frames per run: $frames; rounds: $rounds at 800 x 800, $scale_rounds at each other size"
echo "other work on this machine while measuring (load average): $(cut -d' ' -f1-3 /proc/loadavg)"

# The shader compiler's one-time set-up depends on the #version the shaders declare; the game's declare 440.
probe="$(dirname "$floor_bin")/compiler_setup_probe"
if [ -x "$probe" ]; then
  echo "shader compiler set-up per #version (ms, 5 interleaved fresh processes each):"
  for _ in 1 2 3 4 5; do for v in 430 440 450 460; do "$probe" "$v"; done; done > "$work/setup.txt"
  for v in 430 440 450 460; do
    awk -v v="$v" '$3 == v { print $9 }' "$work/setup.txt" > "$work/setup_$v.txt"
    printf '  #version %s  median %-8s spread %s\n' "$v" "$(median < "$work/setup_$v.txt")" "$(spread < "$work/setup_$v.txt")"
  done
fi

echo "measuring start-up: 5 interleaved headless one-frame runs of the game and of vkcube ..."
: > "$work/game_start.txt"; : > "$work/cube_start.txt"
tree800="$(game_tree 800 800)"
for _ in 1 2 3 4 5; do
  (cd "$tree800" && measure ./bin/taldor --run_headless) >> "$work/game_start.txt"
  measure vkcube --c 1 --width 800 --height 800 >> "$work/cube_start.txt"
done
game_start=$(cut -d' ' -f1 < "$work/game_start.txt" | median)
cube_start=$(cut -d' ' -f1 < "$work/cube_start.txt" | median)
game_rss=$(cut -d' ' -f2 < "$work/game_start.txt" | median)
cube_rss=$(cut -d' ' -f2 < "$work/cube_start.txt" | median)

echo "measuring frames at 800 x 800: $rounds rounds of vkcube, the floor program and the game ..."
for series in cube floor game; do : > "$work/${series}_both.txt"; : > "$work/${series}_wall.txt"; : > "$work/${series}_cpu.txt"; done
: > "$work/p99.txt"; : > "$work/max.txt"; : > "$work/cpu.txt"; : > "$work/startup_phases.txt"
for round in $(seq "$rounds"); do
  cube_frame 800 800 >> "$work/cube_both.txt"
  floor_frame 800 800 >> "$work/floor_both.txt"
  game_frame 800 800 >> "$work/game_both.txt"
  for series in cube floor game; do
    tail -1 "$work/${series}_both.txt" | cut -d' ' -f1 >> "$work/${series}_wall.txt"
    tail -1 "$work/${series}_both.txt" | cut -d' ' -f2 >> "$work/${series}_cpu.txt"
  done
  cp "$work/floor_wall.txt" "$work/floor_800.txt"; cp "$work/game_wall.txt" "$work/game_800.txt"
  cp "$work/cube_wall.txt" "$work/cube.txt"
  field "$work/game.txt" "benchmark frame_ms" p99 >> "$work/p99.txt"
  field "$work/game.txt" "benchmark frame_ms" max >> "$work/max.txt"
  field "$work/game.txt" "benchmark cpu_ms_median" total >> "$work/cpu.txt"
  grep '^benchmark startup_ms' "$work/game.txt" >> "$work/startup_phases.txt" || true
  echo "  round $round (wall ms / cpu ms per frame): vkcube $(tail -1 "$work/cube_both.txt" | tr ' ' /)," \
    "floor $(tail -1 "$work/floor_both.txt" | tr ' ' /), game $(tail -1 "$work/game_both.txt" | tr ' ' /)" \
    "(live particles at the end: $(live_particles); load $(cut -d' ' -f1 /proc/loadavg))"
done
cube_ms=$(median < "$work/cube.txt")
floor_ms=$(median < "$work/floor_800.txt")
game_ms=$(median < "$work/game_800.txt")
p99_ms=$(median < "$work/p99.txt")
max_ms=$(median < "$work/max.txt")
cpu_ms=$(median < "$work/cpu.txt")

echo
echo "rounds' spread (min..max, and (max - min) / median):"
echo "  vkcube frame ms         $(spread < "$work/cube.txt")"
echo "  floor frame ms          $(spread < "$work/floor_800.txt")"
echo "  game frame ms           $(spread < "$work/game_800.txt")"
echo "  game start-up s         $(cut -d' ' -f1 < "$work/game_start.txt" | spread)"
echo "  vkcube start-up s       $(cut -d' ' -f1 < "$work/cube_start.txt" | spread)"
echo "game start-up phases (ms, one line per round):"
sed 's/^benchmark startup_ms/ /' "$work/startup_phases.txt"

echo
echo "ratios at 800 x 800 (medians)"
printf '  %-30s %-30s %s\n' "game / vkcube" "${game_ms} ms / ${cube_ms} ms" "$(ratio "$game_ms" "$cube_ms")"
printf '  %-30s %-30s %s\n' "game / floor" "${game_ms} ms / ${floor_ms} ms" "$(ratio "$game_ms" "$floor_ms")"
printf '  %-30s %-30s %s\n' "floor / vkcube" "${floor_ms} ms / ${cube_ms} ms" "$(ratio "$floor_ms" "$cube_ms")"

cube_cpu=$(median < "$work/cube_cpu.txt"); floor_cpu=$(median < "$work/floor_cpu.txt"); game_cpu=$(median < "$work/game_cpu.txt")
echo "the same as CPU time per frame (all threads, driver included; steadier on a shared machine)"
printf '  %-30s %-30s %s\n' "game / vkcube" "${game_cpu} ms / ${cube_cpu} ms" "$(ratio "$game_cpu" "$cube_cpu")"
printf '  %-30s %-30s %s\n' "game / floor" "${game_cpu} ms / ${floor_cpu} ms" "$(ratio "$game_cpu" "$floor_cpu")"
printf '  %-30s %-30s %s\n' "floor / vkcube" "${floor_cpu} ms / ${cube_cpu} ms" "$(ratio "$floor_cpu" "$cube_cpu")"
echo "  spread: vkcube $(spread < "$work/cube_cpu.txt"), floor $(spread < "$work/floor_cpu.txt"), game $(spread < "$work/game_cpu.txt")"

echo
echo "goal                                           measured                         ratio   limit  result"
r=$(ratio "$game_ms" "$floor_ms")
printf '%-46s %-32s %-7s %-6s %s\n' "frame median / floor program's" "${game_ms} ms / ${floor_ms} ms" "$r" "1.5" "$(verdict "$r" 1.5)"
r=$(ratio "$p99_ms" "$game_ms")
printf '%-46s %-32s %-7s %-6s %s\n' "frame p99 / frame median" "${p99_ms} ms / ${game_ms} ms" "$r" "2" "$(verdict "$r" 2)"
r=$(ratio "$max_ms" "$game_ms")
printf '%-46s %-32s %-7s %-6s %s\n' "slowest frame after warm-up / median" "${max_ms} ms / ${game_ms} ms" "$r" "3" "$(verdict "$r" 3)"
r=$(ratio "$game_start" "$cube_start")
printf '%-46s %-32s %-7s %-6s %s\n' "headless start-up / vkcube --c 1 (medians)" "${game_start} s / ${cube_start} s" "$r" "2.5" "$(verdict "$r" 2.5)"
printf '%-46s %-32s %-7s %-6s %s\n' "game CPU per frame (update+upload+record)" "${cpu_ms} ms" "-" "1 ms" \
  "$(awk -v c="$cpu_ms" 'BEGIN { print (c <= 1 ? "met" : "MISSED") }')"
r=$(ratio "$game_rss" "$cube_rss")
printf '%-46s %-32s %-7s %-6s %s\n' "peak memory, headless / vkcube --c 1" "${game_rss} kB / ${cube_rss} kB" "$r" "3" "$(verdict "$r" 3)"

[ "${SCALING:-1}" = 0 ] && exit 0

echo
echo "scaling with the window size: medians of $scale_rounds interleaved rounds (800 x 800: the rounds above)"
printf '  %-12s %-24s %-24s %-12s\n' "size" "floor ms (spread)" "game ms (spread)" "game / floor"
for size in 400x400 800x800 1280x1024; do
  w=${size%x*}; h=${size#*x}
  if [ "$size" != 800x800 ]; then
    : > "$work/floor_$size.txt"; : > "$work/game_$size.txt"
    for _ in $(seq "$scale_rounds"); do
      floor_frame "$w" "$h" | cut -d' ' -f1 >> "$work/floor_$size.txt"
      game_frame "$w" "$h" | cut -d' ' -f1 >> "$work/game_$size.txt"
    done
  else
    cp "$work/floor_800.txt" "$work/floor_$size.txt"; cp "$work/game_800.txt" "$work/game_$size.txt"
  fi
  f=$(median < "$work/floor_$size.txt"); g=$(median < "$work/game_$size.txt")
  printf '  %-12s %-24s %-24s %-12s\n' "$w x $h" "$f $(spread < "$work/floor_$size.txt" | sed 's/.* //')" \
    "$g $(spread < "$work/game_$size.txt" | sed 's/.* //')" "$(ratio "$g" "$f")"
done

# A lost game bursts five particles at the player every frame; with 3 ms frames they live 170 to 400 frames, so
# the pool of 1000 stays full. Walking forward and left from the start meets a target within about a second of
# game time; the measured frames are the run's last ones, long after the pool filled.
echo
echo "particles at 800 x 800: medians, as ratios to the floor program's $floor_ms ms"
printf '1 key press W\n1 key press A\n' > "$work/lose.txt"
lost_frames=$((1500 + frames))
: > "$work/game_particles.txt"
for _ in $(seq "${PARTICLE_ROUNDS:-2}"); do
  (cd "$tree800" && ./bin/taldor --frames "$lost_frames" --fixed_frame_time 3 --input_script "$work/lose.txt" \
    --benchmark_csv "$work/lost.csv" --state_report "$work/state.json" > "$work/game.txt" 2>&1)
  grep -q '"playerHit": true' "$work/state.json" || echo "  (the scripted run did not lose the game)"
  echo "  lost game run: live particles at the end $(live_particles)"
  tail -n "$frames" "$work/lost.csv" | cut -d, -f3 | median >> "$work/game_particles.txt"
done
printf '  %-34s %-24s %-12s\n' "particles" "game ms (spread)" "game / floor"
printf '  %-34s %-24s %-12s\n' "none (the rounds above)" "$game_ms $(spread < "$work/game_800.txt" | sed 's/.* //')" \
  "$(ratio "$game_ms" "$floor_ms")"
g=$(median < "$work/game_particles.txt")
printf '  %-34s %-24s %-12s\n' "full pool (lost game)" "$g $(spread < "$work/game_particles.txt" | sed 's/.* //')" \
  "$(ratio "$g" "$floor_ms")"
