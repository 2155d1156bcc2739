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

# launch_game LOG EXECUTABLE ARGUMENTS...: starts the game in the background, its console in LOG (its standard
# error in $game_error_log when that is set), and returns at once; sets $game (the process id). SIGINT keeps its
# default action, as in a game started from a terminal: a non-interactive shell's background job would start
# with it ignored, and the game leaves an ignored signal ignored.
launch_game() {
  game_log="$1"
  shift
  if [ -n "${game_error_log:-}" ]; then
    env --default-signal=INT "$@" >"$game_log" 2>"$game_error_log" &
  else
    env --default-signal=INT "$@" >"$game_log" 2>&1 &
  fi
  game=$!
}

# start_game LOG EXECUTABLE ARGUMENTS...: launch_game, then returns once the game's window exists and its loop is
# about to poll input: the console line naming particles.frag comes as the last shader loads, just before. Sets
# $game (the process id) and $window (the window's id).
start_game() {
  launch_game "$@"
  await_game
}

# await_game: for a game already started ($game, its console in $game_log), by start_game or by the test itself:
# returns once its window exists and its loop is about to poll input. Sets $window.
await_game() {
  wait_for "the game's window (process $game)" find_window
  wait_for "the console line naming particles.frag in $game_log" grep -q 'particles.frag' "$game_log"
}

# game_has_open FILE: whether the game holds FILE open (a FIFO it reads or writes, say).
game_has_open() {
  _want="$(readlink -f "$1")"
  for _fd in /proc/"$game"/fd/*; do
    [ "$(readlink "$_fd" 2>/dev/null)" = "$_want" ] && return 0
  done
  return 1
}

# game_waits_on_stop_signals [TIMEOUT]: whether the game's main thread is blocked in a poll of two descriptors,
# the one it waits for and the stop signals' (the only such wait of a headless run), as /proc shows it; with
# TIMEOUT "unbounded", only a wait without a time limit (a pipe that gives or takes nothing).
game_waits_on_stop_signals() {
  read -r _call _fds _count _limit _rest <"/proc/$game/syscall" 2>/dev/null || return 1
  case "$_call" in
    7) [ "$_count" = 0x2 ] && { [ "${1:-}" != unbounded ] || [ "$_limit" = 0xffffffff ] || [ "$_limit" = 0xffffffffffffffff ]; } ;;
    271) [ "$_count" = 0x2 ] && { [ "${1:-}" != unbounded ] || [ "$_limit" = 0x0 ]; } ;;
    *) return 1 ;;
  esac
}

# game_stopped: whether the game is stopped (SIGSTOP), as /proc shows it.
game_stopped() { grep -q '^State:[[:space:]]*T' "/proc/$game/status" 2>/dev/null; }

signal_sent_ns=""

# signal_game SIGNAL: sends the signal to the game and notes when, for wait_game's measure.
signal_game() {
  signal_sent_ns="$(date +%s%N)"
  kill -"$1" "$game"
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

# wait_game_gone: for a game the script did not start (the test started it, and $game names it): waits until it
# is gone, the test having taken its end, and after a signal_game prints game-signal-to-exit-ms-MS. A game still
# running at the session's deadline is killed after a line saying so, and the script ends with status 1.
wait_game_gone() {
  _end=$(($(date +%s) + session_deadline))
  while kill -0 "$game" 2>/dev/null; do
    [ "$(date +%s)" -lt "$_end" ] || session_fail "gave up after $session_deadline s waiting for the game's end"
    sleep 0.05
  done
  if [ -n "$signal_sent_ns" ]; then echo "game-signal-to-exit-ms-$((($(date +%s%N) - signal_sent_ns) / 1000000))"; fi
}

# wait_game [SECONDS]: waits for the game's end, prints game-exit-STATUS and sets $game_status; after a
# signal_game, also game-signal-to-exit-ms-MS, the time from the signal to the end. A game still running at the
# deadline (SECONDS, or the session's) is killed (status 137) after a line saying so.
wait_game() {
  _limit="${1:-$session_deadline}"
  _end=$(($(date +%s) + _limit))
  while kill -0 "$game" 2>/dev/null; do
    if [ "$(date +%s)" -ge "$_end" ]; then
      echo "game-session: gave up after $_limit s waiting for the game to end; killing it"
      kill -9 "$game" 2>/dev/null || true
      break
    fi
    sleep 0.05
  done
  game_status=0
  wait "$game" || game_status=$?
  if [ -n "$signal_sent_ns" ]; then echo "game-signal-to-exit-ms-$((($(date +%s%N) - signal_sent_ns) / 1000000))"; fi
  echo "game-exit-$game_status"
}
