#!/usr/bin/env bash
# The game and its tests under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer (the Clang build
# that `bash scripts/build.sh sanitized` makes), and sessions replayed across that build and the GCC one:
#   bash tests/sanitize/run.sh <sanitized build folder> <GCC build folder>
# 1. the unit tests; 2. the hostile-input sweep; 3. the scripted session of
#    session.txt (walk, fire, reload the shaders, fullscreen and back, a lost round) in both builds, which must
#    end in the same state report and the same last frame, byte for byte; 4. a session played through the X
#    server and recorded by each build, replayed by the other to the state report and last frame it recorded.
# Any sanitizer finding fails. lsan.supp holds the only suppressions, each with its reason: leaks inside the
# driver and the window system's libraries, never in the game.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
sanitized="$(realpath "$1")"
reference="$(realpath "$2")"
# On the tests' own machine (a private environment and X server), as the CTest stage.
if [ -z "${TALDOR_TEST_MACHINE:-}" ]; then exec bash "$root/scripts/test-machine.sh" bash "$0" "$@"; fi
jobs="$(nproc)"

# A finding ends the program with status 86, which no test expects (the game's own failures end with 1 or 2).
export ASAN_OPTIONS="exitcode=86:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="exitcode=86:print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"

ctest --test-dir "$sanitized" -L unit --output-on-failure -j "$jobs"

# The Vulkan loader unloads the software driver when the game destroys its instance; what the driver's own
# globals still held then looks leaked, with allocation stacks in a module that is gone (so no suppression can
# name it). Loaded before the game, the driver stays mapped to the end, and LeakSanitizer sees its roots.
driver="$(sed -n 's/.*"library_path": *"\([^"]*\)".*/\1/p' /usr/share/vulkan/icd.d/lvp_icd.*.json | head -1)"
case "$driver" in /*) ;; *) driver="$(ldconfig -p | awk -v n="$driver" '$1 == n { print $NF; exit }')" ;; esac
export LD_PRELOAD="$driver"
# The hostile-input sweep: every bad input the game can meet, through the sanitized game; the fatal errors among
# them end the game with the scene half built, and nothing may leak there either.
ctest --test-dir "$sanitized" -R '^input_sweep_tests_' --output-on-failure -j "$jobs"

work="$sanitized/sanitize-session"
rm -rf "$work"
mkdir -p "$work/settings"
cd "$work"
# No player's settings, as in every test.
export XDG_CONFIG_HOME="$work/settings"
clang_game="$sanitized/bin/taldor"
gcc_game="$reference/bin/taldor"

same() {
  local what="$1" a="$2" b="$3"
  if cmp -s "$a" "$b"; then
    echo "sanitize: $what: same ($(basename "$a") = $(basename "$b"), $(stat -c %s "$a") bytes)"
  else
    echo "sanitize: $what: $(basename "$a") and $(basename "$b") differ"
    diff "$a" "$b" | head -20 || true
    exit 1
  fi
}

# The scripted session: a run long enough for a target to reach the still player.
session=(--run_headless --frames 600 --fixed_frame_time 100 --input_script "$here/session.txt")
# The two builds play it side by side (it needs no input from the X server).
"$clang_game" "${session[@]}" --state_report clang-session.json --filename clang-session >clang-session.log 2>&1 &
clang_pid=$!
"$gcc_game" "${session[@]}" --state_report gcc-session.json --filename gcc-session >gcc-session.log 2>&1 &
gcc_pid=$!
wait "$clang_pid" || { cat clang-session.log; exit 1; }
wait "$gcc_pid" || { cat gcc-session.log; exit 1; }
grep -q '"gameState": "lost"' clang-session.json || { echo "sanitize: the session did not lose the round"; cat clang-session.json; exit 1; }
same "scripted session, state" gcc-session.json clang-session.json
same "scripted session, last frame" gcc-session.ppm clang-session.ppm

# A session played through the X server while one build records it: walk, turn, fire, reload the shaders,
# strafe. Each input goes once the one before it is in the recording, and Escape ends the session after the
# last; every one of them must be in the recording. The sanitized game starts and stops slowly: its waits get
# twice the usual deadline.
export TALDOR_WAIT_SECONDS="${TALDOR_WAIT_SECONDS:-240}"
# shellcheck source=SCRIPTDIR/../support/game-session.sh
. "$root/tests/support/game-session.sh"
until_ended=(--frames 100000000)
record() {
  local exe="$1" name="$2"
  local recording="$name.txt"
  start_game "$name.log" "$exe" --run_headless "${until_ended[@]}" --record_input "$recording" \
    --state_report "$name.json" --filename "$name"
  xdotool windowfocus --sync "$window"
  xdotool keydown w
  wait_ran_after "$recording" ' key press W' 500
  xdotool keyup w
  wait_recorded "$recording" ' key release W'
  xdotool mousedown 3
  wait_recorded "$recording" ' button press right'
  local cursors
  cursors="$(count_lines "$recording" ' cursor ')"
  xdotool mousemove_relative 40 0
  wait_recorded "$recording" ' cursor ' $((cursors + 1))
  xdotool mouseup 3
  wait_recorded "$recording" ' button release right'
  xdotool click 1
  wait_recorded "$recording" ' button release left'
  xdotool key F5
  wait_recorded "$recording" ' key release F5'
  xdotool keydown a
  wait_ran_after "$recording" ' key press A' 300
  xdotool keyup a
  wait_recorded "$recording" ' key release A'
  xdotool key Escape
  wait_game
  [ "$game_status" = 0 ] || { cat "$name.log"; exit 1; }
  local input
  for input in ' key press W' ' key release W' ' button press right' ' button release right' ' cursor ' \
    ' button press left' ' button release left' ' key press F5' ' key release F5' ' key press A' ' key release A' \
    ' key press ESCAPE' ' key release ESCAPE'; do
    grep -qF -- "$input" "$recording" || { echo "sanitize: '$input' is missing from $recording"; exit 1; }
  done
  # The game is gone: no later failure may stop a process of that id.
  game=""
  game_log=""
}
replay() {
  local game="$1" recording="$2" name="$3"
  "$game" --run_headless "${until_ended[@]}" --input_script "$recording.txt" --state_report "$name.json" \
    --filename "$name" >"$name.log" 2>&1 || { cat "$name.log"; exit 1; }
  same "$recording replayed, state" "$recording.json" "$name.json"
  same "$recording replayed, last frame" "$recording.ppm" "$name.ppm"
}
record "$gcc_game" gcc-recording
replay "$clang_game" gcc-recording clang-replay
record "$clang_game" clang-recording
replay "$gcc_game" clang-recording gcc-replay
