#!/usr/bin/env bash
# A private virtual X server with a known screen (1280 x 1024, 24 bits, no window manager).
#   bash own-display.sh <command...>   runs the command with DISPLAY naming a server of its own, stopped at the
#                                      end; the command's exit status is this script's
#   source own-display.sh              defines start_own_display <folder>, which starts a server, waits until it
#                                      takes connections and exports DISPLAY; its process id is in own_display_pid
# The server picks a free display number itself (-displayfd), so any number of them start side by side, and it
# ends with the shell that started it, however that shell ends. Every CTest test gets one: no test sees
# another's windows, focus or screen mode, so they all run in parallel.

start_own_display() {
  local folder="$1"
  mkdir -p "$folder"
  : >"$folder/display"
  # Started straight from this shell, so that the parent-death signal names this shell.
  setpriv --pdeathsig TERM Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$folder/display" >"$folder/xvfb.log" 2>&1 </dev/null &
  own_display_pid=$!
  local deadline=$((SECONDS + 60))
  # The server writes its display number and a newline once it takes connections.
  until [ "$(wc -l <"$folder/display")" -ge 1 ]; do
    if ! kill -0 "$own_display_pid" 2>/dev/null; then
      echo "own-display: the virtual X server ended before it took a display:" >&2
      cat "$folder/xvfb.log" >&2
      return 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "own-display: the virtual X server took no display within 60 s:" >&2
      cat "$folder/xvfb.log" >&2
      return 1
    fi
    sleep 0.05
  done
  DISPLAY=":$(head -1 "$folder/display")"
  export DISPLAY
}

stop_own_display() {
  if [ -n "${own_display_pid:-}" ]; then
    kill "$own_display_pid" 2>/dev/null || true
    wait "$own_display_pid" 2>/dev/null || true
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  folder="$(mktemp -d "${TMPDIR:-/tmp}/own-display.XXXXXX")"
  trap 'stop_own_display; rm -rf "$folder"' EXIT
  start_own_display "$folder"
  # On the tests' machine (scripts/test-machine.sh) the cache folder is the machine's own already; a test run
  # outside it gets one of its own too, so that neither the game's compiled shaders nor the driver's reach a
  # developer's ~/.cache.
  if [ -z "${TALDOR_TEST_MACHINE:-}" ]; then
    export XDG_CACHE_HOME="$folder/cache"
  fi
  status=0
  "$@" || status=$?
  exit "$status"
fi
