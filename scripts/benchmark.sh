#!/usr/bin/env bash
# Measures the game against two yardsticks in one run, at the same window size under the same driver: Debian's
# vkcube, and our floor program (one full-screen quad sampling the lightmap-sized and noise-sized textures into
# the game's swapchain: what no renderer of the room can undercut), plain and with the game's depth rule (a D32
# depth attachment cleared and tested every frame). The game runs in two views: the developer's, with the
# validation layer that it requests loaded, and the player's, with that layer disabled for the loader as on a
# machine where it is not installed. All run interleaved for several rounds; medians are compared and each
# series' spread is shown. Prints the scaling tables (window size; no particles against a full pool), then the
# goals for both views, and draws one picture of the per-frame times of an 800 x 800 round and of the lost-game
# run (scripts/plot-frames.sh). Takes several minutes; not part of the test suite.
#   bash scripts/benchmark.sh            (uses build/bin/taldor and build/bin/floor_program, building them when missing)
# Environment: TALDOR_BIN, FLOOR_BIN (the executables), FRAMES (measured frames per run, default 200),
# ROUNDS (rounds at 800 x 800, default 5), SCALE_ROUNDS (rounds per other size, default 3),
# SCALING=0 skips the scaling tables and the particle runs, OVERLAY_ONLY=1 measures only the overlay and the
# front end (their table, none of the goals), PICTURE (the SVG to draw, default
# build/benchmark/frames-<date and time>.svg; a PNG beside it when rsvg-convert is installed).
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
picture="${PICTURE:-$root/build/benchmark/frames-$(date +%Y%m%d-%H%M%S).svg}"
# The player's view: the loader leaves the validation layer out, whatever the game asks for.
player_env=(env VK_LOADER_LAYERS_DISABLE=VK_LAYER_KHRONOS_validation)
rounds="${ROUNDS:-5}"
scale_rounds="${SCALE_ROUNDS:-3}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A player's own settings (window size, title) must not change what is measured, nor may the measurement touch the
# player's files: settings and data folders of its own, new and empty, as the tests have.
mkdir -p "$work/config" "$work/data"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
# Caches of the measurement's own. The game's (compiled shaders, pipelines) is filled by the first run and kept,
# except where a start-up with an empty one is measured; the driver's own shader cache is shared by every run
# of every program alike, so that only the game's cache differs between the two start-ups.
export XDG_CACHE_HOME="$work/cache"
export MESA_SHADER_CACHE_DIR="$work/driver-cache"
empty_cache="$work/empty-cache"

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
# Wall seconds, peak resident kilobytes and CPU seconds (user + system, every thread) of one command. The wall
# time is the shell's clock to the microsecond (time's own is in hundredths, a fifth of a short start-up).
measure() {
  local start="$EPOCHREALTIME"
  /usr/bin/time -f '%e %M %U %S' -o "$work/time.txt" "$@" >"$work/out.txt" 2>&1 || true
  tail -1 "$work/time.txt" | awk -v s="$start" -v e="$EPOCHREALTIME" '{ printf "%.3f %s %.3f\n", e - s, $2, $3 + $4 }'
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
# floor_frame <width> <height> [depth]: "depth" clears and tests a D32 depth attachment as the game does. The
# per-frame file of the last run of each kind and size stays in $work/floor[_depth]_<w>x<h>.csv.
floor_frame() {
  local one many kind="floor" depth=()
  if [ "${3:-}" = depth ]; then kind="floor_depth"; depth=(--depth); fi
  one=$(measure "$floor_bin" --width "$1" --height "$2" --frames 1 "${depth[@]}")
  many=$(measure "$floor_bin" --width "$1" --height "$2" --frames $((frames + 1)) "${depth[@]}" \
    --csv "$work/${kind}_$1x$2.csv")
  cp "$work/out.txt" "$work/floor.txt"
  echo "$(field "$work/floor.txt" "benchmark frame_ms" median) $(per_frame "$one" "$many" "$frames" | cut -d' ' -f2)"
}
# game_frame <width> <height> [player]: "player" disables the validation layer for the loader. Leaves the
# game's summary in $work/game.txt, its state in state.json, and its per-frame file in
# $work/game[_player]_<w>x<h>.csv.
game_frame() {
  local tree one many kind="game" view=()
  if [ "${3:-}" = player ]; then kind="game_player"; view=("${player_env[@]}"); fi
  tree="$(game_tree "$1" "$2")"
  one=$(cd "$tree" && measure "${view[@]}" ./bin/taldor --frames 30 --fixed_frame_time 16)
  many=$(cd "$tree" && measure "${view[@]}" ./bin/taldor --benchmark --frames $((frames + 30)) \
    --fixed_frame_time 16 --state_report "$work/state.json" --benchmark_csv "$work/${kind}_$1x$2.csv")
  cp "$work/out.txt" "$work/game.txt"
  echo "$(field "$work/game.txt" "benchmark frame_ms" median) $(per_frame "$one" "$many" "$frames" | cut -d' ' -f2)"
}
live_particles() { sed -n 's/.*"liveParticles": \([0-9]*\).*/\1/p' "$work/state.json"; }
# The overlay's cost: the game at 800 x 800 with the player's overlay shown (--overlay, as the menu entry starts
# it) and with the developer's panel as well (--developer_panel) against hidden, interleaved, in the player's view;
# medians of each run's frame median. The measured frames fall in a round's first seconds, while the overlay also
# shows the rule and the key line; a second pair of runs starts in the middle of a round (its first frame lasts
# 7 s of game time), where the player's lines are the round's three.
# The front end's cost beside it: a harness's run has no front end, so two more runs make it for the measurement
# (--front_end) with its pause menu over the world held (menu) and with the round played under its HUD and key line
# (playing; the HUD shown as a new player has it).
measure_overlay() {
  echo
  echo "measuring the overlay: $rounds interleaved rounds at 800 x 800, hidden, shown and with the developer's panel ..."
  printf '1 frame_time 7000\n' > "$work/mid_round.txt"
  overlay_states=(hidden shown panel mid_hidden mid_shown front_menu front_playing)
  for state in "${overlay_states[@]}"; do : > "$work/overlay_$state.txt"; done
  for _ in $(seq "$rounds"); do
    for state in "${overlay_states[@]}"; do
      option=()
      if [ "$state" = shown ]; then option=(--overlay); fi
      if [ "$state" = panel ]; then option=(--developer_panel); fi
      if [ "$state" = mid_hidden ]; then option=(--input_script "$work/mid_round.txt"); fi
      if [ "$state" = mid_shown ]; then option=(--input_script "$work/mid_round.txt" --overlay); fi
      if [ "$state" = front_menu ]; then option=(--front_end menu); fi
      if [ "$state" = front_playing ]; then option=(--front_end playing); fi
      (cd "$tree800" && "${player_env[@]}" ./bin/taldor --benchmark --frames $((frames + 30)) --fixed_frame_time 16 \
        "${option[@]}" > "$work/overlay_out.txt")
      field "$work/overlay_out.txt" "benchmark frame_ms" median >> "$work/overlay_$state.txt"
    done
  done
  overlay_hidden=$(median < "$work/overlay_hidden.txt"); overlay_shown=$(median < "$work/overlay_shown.txt")
  overlay_panel=$(median < "$work/overlay_panel.txt")
  echo "  overlay hidden: median $overlay_hidden ms, spread $(spread < "$work/overlay_hidden.txt")"
  echo "  overlay shown:  median $overlay_shown ms, spread $(spread < "$work/overlay_shown.txt")"
  echo "  with the developer's panel: median $overlay_panel ms, spread $(spread < "$work/overlay_panel.txt")," \
    "$(ratio "$overlay_panel" "$overlay_hidden") x hidden"
  overlay_mid_hidden=$(median < "$work/overlay_mid_hidden.txt"); overlay_mid_shown=$(median < "$work/overlay_mid_shown.txt")
  echo "  mid-round, hidden: median $overlay_mid_hidden ms; shown: median $overlay_mid_shown ms," \
    "$(ratio "$overlay_mid_shown" "$overlay_mid_hidden") x hidden"
  front_menu=$(median < "$work/overlay_front_menu.txt"); front_playing=$(median < "$work/overlay_front_playing.txt")
  echo "  the overlay and the front end side by side (medians of each run's frame median, and as ratios):"
  printf '    %-34s %-10s %-14s %-14s %s\n' "" "ms" "/ hidden" "/ shown" "spread"
  front_row() {
    printf '    %-34s %-10s %-14s %-14s %s\n' "$1" "$2" "$(ratio "$2" "$overlay_hidden")" "$(ratio "$2" "$overlay_shown")" \
      "$(spread < "$work/overlay_$3.txt")"
  }
  front_row "overlay hidden" "$overlay_hidden" hidden
  front_row "overlay shown" "$overlay_shown" shown
  front_row "front end's menu shown" "$front_menu" front_menu
  front_row "front end playing, with the HUD" "$front_playing" front_playing
}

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

if [ "${OVERLAY_ONLY:-0}" = 1 ]; then
  tree800="$(game_tree 800 800)"
  (cd "$tree800" && "${player_env[@]}" ./bin/taldor --run_headless >/dev/null 2>&1) || true
  measure_overlay
  exit 0
fi
echo "measuring start-up: 5 interleaved headless one-frame runs of the game in both views, each with an empty" \
  "and a filled cache, and of vkcube ..."
tree800="$(game_tree 800 800)"
# A run of each kind first, unmeasured: the game's cache and the driver's are then filled.
(cd "$tree800" && ./bin/taldor --run_headless >/dev/null 2>&1) || true
(cd "$tree800" && "${player_env[@]}" ./bin/taldor --run_headless >/dev/null 2>&1) || true
vkcube --c 1 --width 800 --height 800 >/dev/null 2>&1 || true
start_series="game game_empty player player_empty cube"
for series in $start_series; do : > "$work/${series}_start.txt"; : > "$work/${series}_start_phases.txt"; done
# start_run <series> <command...>: one measured start-up; the game's phases (its --benchmark line) kept.
start_run() {
  local series="$1"
  shift
  measure "$@" >> "$work/${series}_start.txt"
  grep '^benchmark startup_ms' "$work/out.txt" >> "$work/${series}_start_phases.txt" || true
}
for _ in 1 2 3 4 5; do
  rm -rf "$empty_cache"
  (cd "$tree800" && XDG_CACHE_HOME="$empty_cache" start_run game_empty ./bin/taldor --run_headless --benchmark)
  (cd "$tree800" && start_run game ./bin/taldor --run_headless --benchmark)
  rm -rf "$empty_cache"
  (cd "$tree800" && XDG_CACHE_HOME="$empty_cache" start_run player_empty "${player_env[@]}" ./bin/taldor \
    --run_headless --benchmark)
  (cd "$tree800" && start_run player "${player_env[@]}" ./bin/taldor --run_headless --benchmark)
  start_run cube vkcube --c 1 --width 800 --height 800
done
game_start=$(cut -d' ' -f1 < "$work/game_start.txt" | median)
player_start=$(cut -d' ' -f1 < "$work/player_start.txt" | median)
game_empty_start=$(cut -d' ' -f1 < "$work/game_empty_start.txt" | median)
player_empty_start=$(cut -d' ' -f1 < "$work/player_empty_start.txt" | median)
cube_start=$(cut -d' ' -f1 < "$work/cube_start.txt" | median)
game_rss=$(cut -d' ' -f2 < "$work/game_start.txt" | median)
player_rss=$(cut -d' ' -f2 < "$work/player_start.txt" | median)
cube_rss=$(cut -d' ' -f2 < "$work/cube_start.txt" | median)
# The median of each start-up phase over a series' "benchmark startup_ms <name> <ms> ..." lines, as one line.
phase_medians() {
  local name
  [ -s "$1" ] || return 0
  for name in $(head -1 "$1" | awk '{ for (i = 3; i < NF; i += 2) print $i }'); do
    printf '%s %s  ' "$name" "$(awk -v n="$name" '{ for (i = 3; i < NF; i += 2) if ($i == n) print $(i + 1) }' "$1" |
      median)"
  done
}
echo "start-up (medians of 5; wall seconds; the game's phases in ms from its --benchmark line):"
printf '  %-40s %-8s %-7s %s\n' "series" "wall s" "/vkcube" "phases"
for series in game_empty game player_empty player; do
  case "$series" in
    game_empty) label="developer's view, empty cache" ;;
    game) label="developer's view, filled cache" ;;
    player_empty) label="player's view, empty cache" ;;
    player) label="player's view, filled cache" ;;
  esac
  wall=$(cut -d' ' -f1 < "$work/${series}_start.txt" | median)
  printf '  %-40s %-8s %-7s %s\n' "$label" "$wall" "$(ratio "$wall" "$cube_start")" \
    "$(phase_medians "$work/${series}_start_phases.txt")"
done
printf '  %-40s %-8s %-7s\n' "vkcube --c 1" "$cube_start" "1.00"

# Series: vkcube, the floor program plain and with depth, the game with the layer (game) and without (player).
all_series="cube floor depth game player"
echo "measuring frames at 800 x 800: $rounds rounds of vkcube, the floor program (plain, with depth) and the game" \
  "(with the validation layer, without) ..."
for series in $all_series; do
  : > "$work/${series}_both.txt"; : > "$work/${series}_wall.txt"; : > "$work/${series}_cpu.txt"
  : > "$work/${series}_p99.txt"; : > "$work/${series}_max.txt"; : > "$work/${series}_game_cpu.txt"
  : > "$work/${series}_startup_phases.txt"
done
for round in $(seq "$rounds"); do
  cube_frame 800 800 >> "$work/cube_both.txt"
  floor_frame 800 800 >> "$work/floor_both.txt"
  floor_frame 800 800 depth >> "$work/depth_both.txt"
  for view in game player; do
    game_frame 800 800 "$view" >> "$work/${view}_both.txt"
    field "$work/game.txt" "benchmark frame_ms" p99 >> "$work/${view}_p99.txt"
    field "$work/game.txt" "benchmark frame_ms" max >> "$work/${view}_max.txt"
    field "$work/game.txt" "benchmark cpu_ms_median" total >> "$work/${view}_game_cpu.txt"
    grep '^benchmark startup_ms' "$work/game.txt" >> "$work/${view}_startup_phases.txt" || true
  done
  for series in $all_series; do
    tail -1 "$work/${series}_both.txt" | cut -d' ' -f1 >> "$work/${series}_wall.txt"
    tail -1 "$work/${series}_both.txt" | cut -d' ' -f2 >> "$work/${series}_cpu.txt"
  done
  echo "  round $round (wall ms / cpu ms per frame): vkcube $(tail -1 "$work/cube_both.txt" | tr ' ' /)," \
    "floor $(tail -1 "$work/floor_both.txt" | tr ' ' /), floor with depth $(tail -1 "$work/depth_both.txt" | tr ' ' /)," \
    "game $(tail -1 "$work/game_both.txt" | tr ' ' /), game without the layer $(tail -1 "$work/player_both.txt" | tr ' ' /)" \
    "(live particles at the end: $(live_particles); load $(cut -d' ' -f1 /proc/loadavg))"
done
# The last round's per-frame files are the picture's.
for kind in game floor floor_depth; do cp "$work/${kind}_800x800.csv" "$work/picture_${kind}.csv"; done
cp "$work/floor_wall.txt" "$work/floor_800.txt"; cp "$work/depth_wall.txt" "$work/depth_800.txt"
cp "$work/game_wall.txt" "$work/game_800.txt"; cp "$work/player_wall.txt" "$work/player_800.txt"
cube_ms=$(median < "$work/cube_wall.txt")
floor_ms=$(median < "$work/floor_wall.txt")
depth_ms=$(median < "$work/depth_wall.txt")
game_ms=$(median < "$work/game_wall.txt")
player_ms=$(median < "$work/player_wall.txt")

echo
echo "rounds' spread (min..max, and (max - min) / median):"
echo "  vkcube frame ms                    $(spread < "$work/cube_wall.txt")"
echo "  floor frame ms                     $(spread < "$work/floor_wall.txt")"
echo "  floor with depth frame ms          $(spread < "$work/depth_wall.txt")"
echo "  game frame ms                      $(spread < "$work/game_wall.txt")"
echo "  game without the layer frame ms    $(spread < "$work/player_wall.txt")"
echo "  game start-up s (filled cache)     $(cut -d' ' -f1 < "$work/game_start.txt" | spread)"
echo "  game without the layer start-up s  $(cut -d' ' -f1 < "$work/player_start.txt" | spread)"
echo "  the same with an empty cache       $(cut -d' ' -f1 < "$work/game_empty_start.txt" | spread)," \
  "$(cut -d' ' -f1 < "$work/player_empty_start.txt" | spread)"
echo "  vkcube start-up s                  $(cut -d' ' -f1 < "$work/cube_start.txt" | spread)"
echo "game start-up phases (ms, one line per round), with the validation layer:"
sed 's/^benchmark startup_ms/ /' "$work/game_startup_phases.txt"
echo "and without it (the player's view):"
sed 's/^benchmark startup_ms/ /' "$work/player_startup_phases.txt"

# One line of a two-view table: label, then "<measured> <ratio>" with the layer and without.
two_views() { printf '  %-26s %-30s %-7s %-30s %s\n' "$1" "$2" "$3" "$4" "$5"; }
# The game's ratios to each yardstick in both views: <game> <game without the layer> <vkcube> <floor> <depth>.
yardstick_rows() {
  local label yardstick
  for pair in "vkcube:$3" "floor:$4" "floor with depth:$5"; do
    label=${pair%:*}; yardstick=${pair##*:}
    two_views "game / $label" "$1 ms / $yardstick ms" "$(ratio "$1" "$yardstick")" \
      "$2 ms / $yardstick ms" "$(ratio "$2" "$yardstick")"
  done
}
echo
echo "ratios at 800 x 800 (medians)      with the validation layer (developer)   without it (player)"
yardstick_rows "$game_ms" "$player_ms" "$cube_ms" "$floor_ms" "$depth_ms"
two_views "game start-up / vkcube" "${game_start} s / ${cube_start} s" "$(ratio "$game_start" "$cube_start")" \
  "${player_start} s / ${cube_start} s" "$(ratio "$player_start" "$cube_start")"
echo "  the yardsticks: floor / vkcube $(ratio "$floor_ms" "$cube_ms"), floor with depth / floor" \
  "$(ratio "$depth_ms" "$floor_ms"), game with the layer / without $(ratio "$game_ms" "$player_ms")"

cube_cpu=$(median < "$work/cube_cpu.txt"); floor_cpu=$(median < "$work/floor_cpu.txt")
depth_cpu=$(median < "$work/depth_cpu.txt"); game_cpu=$(median < "$work/game_cpu.txt")
player_cpu=$(median < "$work/player_cpu.txt")
echo "the same as CPU time per frame (all threads, driver included; steadier on a shared machine)"
yardstick_rows "$game_cpu" "$player_cpu" "$cube_cpu" "$floor_cpu" "$depth_cpu"
echo "  the yardsticks: floor / vkcube $(ratio "$floor_cpu" "$cube_cpu"), floor with depth / floor" \
  "$(ratio "$depth_cpu" "$floor_cpu")"
echo "  spread: vkcube $(spread < "$work/cube_cpu.txt"), floor $(spread < "$work/floor_cpu.txt"), floor with depth" \
  "$(spread < "$work/depth_cpu.txt"), game $(spread < "$work/game_cpu.txt"), without the layer" \
  "$(spread < "$work/player_cpu.txt")"

# Frame medians at 1280 x 1024 for the depth goal; measured with the scaling table, or left out with it.
game_1280=""; player_1280=""; depth_1280=""
lost_ms=""
if [ "${SCALING:-1}" != 0 ]; then
  echo
  echo "scaling with the window size: medians of $scale_rounds interleaved rounds (800 x 800: the rounds above)"
  printf '  %-12s %-18s %-18s %-18s %-18s %-12s %-14s %s\n' "size" "floor ms" "floor+depth ms" "game ms" \
    "no-layer ms" "game/floor" "game/f+depth" "no-layer/f+depth"
  for size in 400x400 800x800 1280x1024; do
    w=${size%x*}; h=${size#*x}
    if [ "$size" != 800x800 ]; then
      for series in floor depth game player; do : > "$work/${series}_$size.txt"; done
      for _ in $(seq "$scale_rounds"); do
        floor_frame "$w" "$h" | cut -d' ' -f1 >> "$work/floor_$size.txt"
        floor_frame "$w" "$h" depth | cut -d' ' -f1 >> "$work/depth_$size.txt"
        game_frame "$w" "$h" | cut -d' ' -f1 >> "$work/game_$size.txt"
        game_frame "$w" "$h" player | cut -d' ' -f1 >> "$work/player_$size.txt"
      done
    else
      for series in floor depth game player; do cp "$work/${series}_800.txt" "$work/${series}_$size.txt"; done
    fi
    f=$(median < "$work/floor_$size.txt"); d=$(median < "$work/depth_$size.txt")
    g=$(median < "$work/game_$size.txt"); p=$(median < "$work/player_$size.txt")
    cell() { echo "$(median < "$work/$1_$size.txt") $(spread < "$work/$1_$size.txt" | sed 's/.* //')"; }
    printf '  %-12s %-18s %-18s %-18s %-18s %-12s %-14s %s\n' "$w x $h" "$(cell floor)" "$(cell depth)" "$(cell game)" \
      "$(cell player)" "$(ratio "$g" "$f")" "$(ratio "$g" "$d")" "$(ratio "$p" "$d")"
    if [ "$size" = 1280x1024 ]; then game_1280=$g; player_1280=$p; depth_1280=$d; fi
  done

  # A lost game bursts five particles at the player every frame; with 3 ms frames they live 170 to 400 frames, so
  # the pool of 1000 stays full. Walking forward and left from the start meets a target within about a second of
  # game time; the measured frames are the run's last ones, long after the pool filled.
  echo
  echo "particles at 800 x 800: medians, as ratios to the floor program's $floor_ms ms (with depth: $depth_ms ms)"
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
  cp "$work/lost.csv" "$work/picture_lost_game.csv"
  printf '  %-34s %-24s %-12s %s\n' "particles" "game ms (spread)" "game / floor" "game / floor with depth"
  printf '  %-34s %-24s %-12s %s\n' "none (the rounds above)" \
    "$game_ms $(spread < "$work/game_800.txt" | sed 's/.* //')" "$(ratio "$game_ms" "$floor_ms")" \
    "$(ratio "$game_ms" "$depth_ms")"
  lost_ms=$(median < "$work/game_particles.txt")
  printf '  %-34s %-24s %-12s %s\n' "full pool (lost game)" \
    "$lost_ms $(spread < "$work/game_particles.txt" | sed 's/.* //')" "$(ratio "$lost_ms" "$floor_ms")" \
    "$(ratio "$lost_ms" "$depth_ms")"
fi

measure_overlay

# The goals, for both views: one line each, with the layer (developer) and without it (player).
goal() {
  local label="$1" limit="$2" a="$3" ra="$4" b="$5" rb="$6"
  printf '%-44s %-6s %-28s %-6s %-7s %-28s %-6s %s\n' "$label" "$limit" "$a" "$ra" "$(verdict "$ra" "$limit")" \
    "$b" "$rb" "$(verdict "$rb" "$limit")"
}
# Sound: the same busy session (firing and jumping throughout: shots, strikes, jumps and landings) heard, with
# OpenAL Soft mixing into a file through its wave driver, and unheard, with no device to be opened; interleaved.
sound_conf() {
  printf 'drivers = wave\nchannels = stereo\n[wave]\nfile = %s\n' "$1" > "$work/$2.conf"
  echo "$work/$2.conf"
}
heard_conf="$(sound_conf "$work/heard.wav" heard)"
unheard_conf="$(sound_conf "$work/no-such-folder/heard.wav" unheard)"
printf '1 button press left\n1 key press SPACE\n' > "$work/busy.txt"
echo
echo "measuring sound at 800 x 800: $scale_rounds interleaved rounds of a busy session, heard and unheard ..."
: > "$work/heard_cpu.txt"; : > "$work/unheard_cpu.txt"; : > "$work/heard_sound_cpu.txt"; : > "$work/heard_load.txt"
for _ in $(seq "$scale_rounds"); do
  for kind in heard unheard; do
    conf="$work/$kind.conf"
    (cd "$tree800" && measure env -u ALSOFT_DRIVERS ALSOFT_CONF="$conf" "${player_env[@]}" ./bin/taldor --benchmark \
      --frames $((frames + 30)) --fixed_frame_time 16 --input_script "$work/busy.txt") > /dev/null
    field "$work/out.txt" "benchmark cpu_ms_mean" total >> "$work/${kind}_cpu.txt"
    if [ "$kind" = heard ]; then
      field "$work/out.txt" "benchmark cpu_ms_mean" sound >> "$work/heard_sound_cpu.txt"
      field "$work/out.txt" "benchmark startup_ms" sound >> "$work/heard_load.txt"
    fi
  done
done
heard_cpu=$(median < "$work/heard_cpu.txt"); unheard_cpu=$(median < "$work/unheard_cpu.txt")
sound_growth=$(awk -v a="$heard_cpu" -v b="$unheard_cpu" 'BEGIN { printf "%.4f", a - b }')
sound_part=$(median < "$work/heard_sound_cpu.txt"); sound_load=$(median < "$work/heard_load.txt")
printf '  %-42s %-14s %-14s %s\n' "game CPU ms per frame (mean, medians)" "heard" "unheard" "growth"
printf '  %-42s %-14s %-14s %s\n' "update+upload+record+sound" "$heard_cpu" "$unheard_cpu" "$sound_growth"
echo "  the sound's own part when heard: $sound_part ms per frame; spread heard $(spread < "$work/heard_cpu.txt")," \
  "unheard $(spread < "$work/unheard_cpu.txt")"
echo "  start-up held up by the sound (opening the device; the mixer and the effects are set up beside the first" \
  "frames): $sound_load ms (spread $(spread < "$work/heard_load.txt"))"

game_p99=$(median < "$work/game_p99.txt"); player_p99=$(median < "$work/player_p99.txt")
game_max=$(median < "$work/game_max.txt"); player_max=$(median < "$work/player_max.txt")
game_cpu_ms=$(median < "$work/game_game_cpu.txt"); player_cpu_ms=$(median < "$work/player_game_cpu.txt")
echo
printf '%-44s %-6s %-42s %s\n' "goal" "limit" "with the validation layer (developer)" "without it (player)"
goal "frame median / floor program's" 1.5 "${game_ms} / ${floor_ms} ms" "$(ratio "$game_ms" "$floor_ms")" \
  "${player_ms} / ${floor_ms} ms" "$(ratio "$player_ms" "$floor_ms")"
goal "frame median / floor with depth, 800 x 800" 1.3 "${game_ms} / ${depth_ms} ms" "$(ratio "$game_ms" "$depth_ms")" \
  "${player_ms} / ${depth_ms} ms" "$(ratio "$player_ms" "$depth_ms")"
if [ -n "$depth_1280" ]; then
  goal "frame median / floor with depth, 1280 x 1024" 1.3 "${game_1280} / ${depth_1280} ms" \
    "$(ratio "$game_1280" "$depth_1280")" "${player_1280} / ${depth_1280} ms" "$(ratio "$player_1280" "$depth_1280")"
else
  echo "frame median / floor with depth, 1280 x 1024: not measured (SCALING=0)"
fi
goal "frame p99 / frame median" 2 "${game_p99} / ${game_ms} ms" "$(ratio "$game_p99" "$game_ms")" \
  "${player_p99} / ${player_ms} ms" "$(ratio "$player_p99" "$player_ms")"
goal "slowest frame after warm-up / median" 3 "${game_max} / ${game_ms} ms" "$(ratio "$game_max" "$game_ms")" \
  "${player_max} / ${player_ms} ms" "$(ratio "$player_max" "$player_ms")"
goal "headless start-up / vkcube --c 1 (medians)" 2.5 "${game_start} / ${cube_start} s" \
  "$(ratio "$game_start" "$cube_start")" "${player_start} / ${cube_start} s" "$(ratio "$player_start" "$cube_start")"
echo "  (with a filled cache; with an empty one: ${game_empty_start} s, $(ratio "$game_empty_start" "$cube_start") x" \
  "with the layer; ${player_empty_start} s, $(ratio "$player_empty_start" "$cube_start") x without)"
goal "game CPU per frame (update+upload+record)" 1 "${game_cpu_ms} ms" "$game_cpu_ms" "${player_cpu_ms} ms" \
  "$player_cpu_ms"
printf '%-44s %-6s %-28s %-6s %s\n' "frame median, overlay shown / hidden (player)" 1.10 \
  "${overlay_shown} / ${overlay_hidden} ms" "$(ratio "$overlay_shown" "$overlay_hidden")" \
  "$(verdict "$(ratio "$overlay_shown" "$overlay_hidden")" 1.10)"
goal "peak memory, headless / vkcube --c 1" 3 "${game_rss} / ${cube_rss} kB" "$(ratio "$game_rss" "$cube_rss")" \
  "${player_rss} / ${cube_rss} kB" "$(ratio "$player_rss" "$cube_rss")"
# The sound's goals are measured in the player's view alone: one column.
sound_goal() { printf '%-44s %-6s %-28s %-6s %s\n' "$1" "$2" "$3" "$4" "$(verdict "$4" "$2")"; }
sound_goal "sound: start-up added (ms)" 30 "${sound_load} ms" "$sound_load"
sound_goal "sound: game CPU per frame added (ms)" 0.05 "${heard_cpu} - ${unheard_cpu} ms" "$sound_growth"
sound_goal "sound: its own part per frame (ms)" 0.05 "${sound_part} ms" "$sound_part"

# The picture: the last 800 x 800 round's game, floor and floor with depth, and the last lost-game run.
echo
mkdir -p "$(dirname "$picture")"
(
  cd "$work"
  mkdir -p picture
  cp picture_game.csv "picture/game 800x800.csv"
  cp picture_floor.csv "picture/floor program 800x800.csv"
  cp picture_floor_depth.csv "picture/floor program with depth 800x800.csv"
  files=("picture/game 800x800.csv" "picture/floor program 800x800.csv" "picture/floor program with depth 800x800.csv")
  if [ -f picture_lost_game.csv ]; then
    cp picture_lost_game.csv "picture/lost game 800x800.csv"
    files+=("picture/lost game 800x800.csv")
  fi
  bash "$root/scripts/plot-frames.sh" "${files[@]}" "$picture"
)
echo "picture of the frame times: $picture"
if command -v rsvg-convert >/dev/null; then
  rsvg-convert -o "${picture%.svg}.png" "$picture" && echo "as PNG: ${picture%.svg}.png"
fi
