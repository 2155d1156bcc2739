#!/usr/bin/env bash
# Runs a command with an X display: the current one, or a private virtual X server started and stopped here.
# The command also gets a private TMPDIR: tests name their scratch directories after themselves, and two runs on
# one machine (two work trees, say) must not share them.
set -euo pipefail
scratch="$(mktemp -d)"
chmod 700 "$scratch"
export TMPDIR="$scratch"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1 </dev/null; then
  "$@"
  exit
fi
runtime="$scratch/runtime"
mkdir -m 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
display=99
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
Xvfb ":${display}" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$runtime/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X${display}" ] && break
  sleep 0.05
done
export DISPLAY=":${display}"
"$@"
