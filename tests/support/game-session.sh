# Shell helpers for the tests that drive the game through the X server: start it and wait for its window and
# its loop, wait for what its recording (--record_input) shows, wait for its end. Sourced by sh and bash scripts
# alike:  . tests/support/game-session.sh
# Every wait lasts until the state it waits for, or at most $TALDOR_WAIT_SECONDS (120 by default). One that runs
# out, or finds the game gone, says what it waited for and the game's last console lines, kills the game and
# ends the script with status 1.

session_deadline="${TALDOR_WAIT_SECONDS:-120}"
game=""
game_log=""
window=""

# session_fail MESSAGE: ends the script with status 1 after saying why; the game is killed.
session_fail() {
  echo "game-session: $1"
  if [ -n "$game_log" ] && [ -f "$game_log" ]; then
    echo "game-session: the game's last console lines ($game_log):"
    tail -n 20 "$game_log"
  fi
  if [ -n "$game" ]; then kill -9 "$game" 2>/dev/null || true; fi
  exit 1
}

# wait_for WHAT COMMAND...: runs COMMAND until it succeeds. Fails naming WHAT when the deadline passes first, or
# at once when the game has ended meanwhile.
wait_for() {
  _what="$1"
  shift
  _end=$(($(date +%s) + session_deadline))
  until "$@"; do
    if [ -n "$game" ] && ! kill -0 "$game" 2>/dev/null; then session_fail "the game ended while waiting for $_what"; fi
    [ "$(date +%s)" -lt "$_end" ] || session_fail "gave up after $session_deadline s waiting for $_what"
    sleep 0.05
  done
}

find_window() {
  window="$(xdotool search --pid "$game" 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ]
}

# start_game LOG EXECUTABLE ARGUMENTS...: starts the game in the background, its console in LOG (its standard
# error in $game_error_log when that is set), and returns once its window exists and its loop is about to poll
# input: the console line naming particles.frag comes as the last shader loads, just before. Sets $game (the
# process id) and $window (the window's id).
start_game() {
  game_log="$1"
  shift
  if [ -n "${game_error_log:-}" ]; then
    "$@" >"$game_log" 2>"$game_error_log" &
  else
    "$@" >"$game_log" 2>&1 &
  fi
  game=$!
  wait_for "the game's window (process $game)" find_window
  wait_for "the console line naming particles.frag in $game_log" grep -q 'particles.frag' "$game_log"
}

# count_lines FILE TEXT: how many lines of FILE hold TEXT (0 while FILE does not exist).
count_lines() {
  _count="$(grep -c -F -- "$2" "$1" 2>/dev/null || true)"
  echo "${_count:-0}"
}

has_lines() { [ "$(count_lines "$1" "$2")" -ge "$3" ]; }

# wait_recorded FILE TEXT [COUNT]: waits until COUNT (1) lines of FILE hold TEXT. A recording writes each frame's
# events with the frame's frame_time line when the frame ends, so " frame_time " counts the frames run.
wait_recorded() {
  wait_for "${3:-1} line(s) holding '$2' in $1" has_lines "$1" "$2" "${3:-1}"
}

ran_after() {
  awk -v text="$2" -v ms="${3:-0}" '
    index($0, text) { at = $1 + 0; seen = 1; after = 0; held = 0 }
    seen && $2 == "frame_time" && $1 + 0 > at { after = 1; held += $3 }
    END { exit !(seen && after && held >= ms) }' "$1" 2>/dev/null
}

# wait_ran_after FILE TEXT [MS]: waits until the recording FILE holds a whole frame after the frame of its last
# line holding TEXT, and the frames after that one have lasted MS milliseconds (0) of the game's own clock.
wait_ran_after() {
  wait_for "frames lasting ${3:-0} ms after the line holding '$2' in $1" ran_after "$1" "$2" "${3:-0}"
}

# wait_game: waits for the game's end, prints game-exit-STATUS and sets $game_status. A game still running at the
# deadline is killed (status 137) after a line saying so.
wait_game() {
  _end=$(($(date +%s) + session_deadline))
  while kill -0 "$game" 2>/dev/null; do
    if [ "$(date +%s)" -ge "$_end" ]; then
      echo "game-session: gave up after $session_deadline s waiting for the game to end; killing it"
      kill -9 "$game" 2>/dev/null || true
      break
    fi
    sleep 0.05
  done
  game_status=0
  wait "$game" || game_status=$?
  echo "game-exit-$game_status"
}
