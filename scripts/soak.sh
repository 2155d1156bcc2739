#!/usr/bin/env bash
# Long-session memory: the game's resident memory while it reloads its shaders again and again (F5 from an input
# script, every 4 frames) and while the window system resizes its window again and again (xdotool windowsize),
# printed after the first of each, after the 20th and after every 100. A measurement, not a test: memory that keeps
# growing from one hundred to the next is what to look for; the first few also fill caches that then stay.
#   bash scripts/soak.sh            (uses build/bin/taldor, building it when missing)
# Environment: TALDOR_BIN (the executable), RELOADS (default 300), RESIZES (default 200; 0 skips either part),
# HEAPTRACK=1 runs each
# session under Debian's heaptrack and leaves its recordings in build/soak/ (much slower; for finding where
# memory goes: heaptrack_print --print-leaks <file>).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# Without a display, run the whole measurement under one private virtual X server.
if [ -z "${TALDOR_SOAK_DISPLAY:-}" ]; then
  export TALDOR_SOAK_DISPLAY=1
  exec bash "$root/scripts/with-display.sh" bash "$0" "$@"
fi

game_bin="${TALDOR_BIN:-$root/build/bin/taldor}"
if [ ! -x "$game_bin" ]; then bash "$root/scripts/build.sh" game >/dev/null; fi
command -v xdotool >/dev/null || { echo "xdotool is not installed (Debian package xdotool)"; exit 1; }
reloads="${RELOADS:-300}"
resizes="${RESIZES:-200}"
profiler=()
if [ "${HEAPTRACK:-0}" = 1 ]; then
  command -v heaptrack >/dev/null || { echo "heaptrack is not installed (Debian package heaptrack)"; exit 1; }
  mkdir -p "$root/build/soak"
fi

work="$(mktemp -d)"
game=""
cleanup() {
  if [ -n "$game" ]; then kill "$game" 2>/dev/null || true; wait "$game" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A player's own settings (window size, title) must not change what is measured, and the soak's rounds must not
# touch the player's best times: settings and data folders of the measurement's own, new and empty, as the tests
# have.
mkdir -p "$work/config" "$work/data"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

# A private copy of the game with a small window of its own title, so that xdotool finds this window only.
tree="$work/tree"
mkdir -p "$tree/bin"
cp -r "$root/assets" "$tree/assets"
printf '# project marker for the asset lookup\n' > "$tree/CMakeLists.txt"
printf '[window]\nwidth = 320\nheight = 240\nfullscreen = false\ntitle = taldor soak %s\n' "$$" \
  > "$tree/assets/settings/window.ini"
cp "$game_bin" "$tree/bin/taldor"

# The game's process: the profiler's child when one runs it.
game_process() {
  if [ "${HEAPTRACK:-0}" = 1 ]; then pgrep -P "$game" -n || echo "$game"; else echo "$game"; fi
}
# "resident <kB> peak <kB>" of the game's process now.
memory() {
  awk '/^VmRSS:/ { rss = $2 } /^VmHWM:/ { hwm = $2 } END { printf "resident %6d kB  peak %6d kB", rss, hwm }' \
    "/proc/$(game_process)/status"
}
# The counts after which memory is printed: the first, the 20th, every 100th and the last.
is_mark() { [ "$1" = 1 ] || [ "$1" = 20 ] || [ $(($1 % 100)) = 0 ] || [ "$1" = "$2" ]; }
start_game() {
  if [ "${HEAPTRACK:-0}" = 1 ]; then profiler=(heaptrack -o "$root/build/soak/$1"); fi
  (cd "$tree" && exec "${profiler[@]}" ./bin/taldor "${@:2}" > "$work/game.txt" 2>&1) &
  game=$!
  for _ in $(seq 1200); do grep -q 'particles.frag' "$work/game.txt" && return 0; sleep 0.1; done
  echo "the game did not start:"; tail -5 "$work/game.txt"; exit 1
}
end_game() {
  kill "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
  game=""
}

if [ "$reloads" -gt 0 ]; then
  echo "shader reloads: F5 every 4 frames, $reloads times (memory of the running game as the count passes each mark)"
  : > "$work/reload.txt"
  for i in $(seq "$reloads"); do
    printf '%d key press F5\n%d key release F5\n' $((6 + 4 * i)) $((7 + 4 * i)) >> "$work/reload.txt"
  done
  start_game reloads --frames $((40 + 4 * reloads)) --fixed_frame_time 16 --input_script "$work/reload.txt"
  echo "  before the first    $(memory)"
  printed=0
  while kill -0 "$game" 2>/dev/null && [ "$printed" -lt "$reloads" ]; do
    count=$(grep -c 'About to hot-reload' "$work/game.txt" || true)
    for n in $(seq $((printed + 1)) "$count"); do
      if is_mark "$n" "$reloads"; then printf '  after %4d reloads %s\n' "$count" "$(memory)"; break; fi
    done
    printed=$count
    sleep 0.02
  done
  end_game
fi

if [ "$resizes" -gt 0 ]; then
  echo "window resizes: xdotool windowsize between 320 x 240 and 480 x 360, $resizes times"
  start_game resizes
  window=$(timeout 60 xdotool search --sync --name "taldor soak $$" | head -1 || true)
  [ -n "$window" ] || { echo "no window of the game within 60 s:"; tail -5 "$work/game.txt"; exit 1; }
  echo "  before the first    $(memory)"
  for i in $(seq "$resizes"); do
    if [ $((i % 2)) = 1 ]; then size=(480 360); else size=(320 240); fi
    xdotool windowsize --sync "$window" "${size[@]}"
    # Let a few frames be drawn at the new size, so that each size change is a swapchain rebuild of its own.
    sleep 0.05
    if is_mark "$i" "$resizes"; then printf '  after %4d resizes %s\n' "$i" "$(memory)"; fi
  done
  end_game
fi
[ "${HEAPTRACK:-0}" = 1 ] && echo "heaptrack recordings: $(ls "$root"/build/soak/*)"
exit 0
