#!/usr/bin/env bash
# Runs a command on a machine of the tests' own: a fresh environment that holds nothing of the caller's but the
# variables named below, with a private home, config, data, cache, state, runtime and temporary folder, an
# OpenAL configuration of its own (the null output; a test that listens chooses its own file), and one private
# virtual X server with a known screen (1280 x 1024, 24 bits, no window manager), stopped at the end.
#   bash scripts/test-machine.sh <command...>
# What can still reach the command is the machine itself: its packages and the files they read under /etc, the
# Vulkan layers and drivers the loader finds, the user, the kernel and processor, the cores it may run on, the
# resource limits, umask and nice level it inherits, and the caller's TALDOR_* and GTEST_* variables; and before
# the environment is cleared, the caller's variables reach this script and the server it starts.
# scripts/inputs-digest.py digests each of them. Every CTest test gets a server of its own as well, and player
# folders new for its run (tests/support/test-launcher.sh); this one serves the scripts that run the game
# outside CTest.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
machine="$(mktemp -d "${TMPDIR:-/tmp}/taldor-test-machine.XXXXXX")"
chmod 700 "$machine"
# shellcheck source=../tests/support/own-display.sh
source "$here/../tests/support/own-display.sh"
cleanup() {
  stop_own_display
  rm -rf "$machine"
}
trap cleanup EXIT

home="$machine/home"
mkdir -p "$home/.config" "$home/.local/share" "$home/.local/state" "$home/.cache" "$machine/tmp"
mkdir -m 700 "$machine/runtime"
printf 'drivers = null\n' >"$machine/alsoft.conf"

passed=()
while IFS= read -r name; do
  case "$name" in TALDOR_TEST_MACHINE) ;; TALDOR_* | GTEST_*) passed+=("$name=${!name}") ;; esac
done < <(compgen -e)

# PATH leaves out /usr/local: the tests use only what Debian's packages install.
environment=(
  PATH=/usr/sbin:/usr/bin:/sbin:/bin
  LANG=C.UTF-8
  HOME="$home"
  USER="$(id -un)"
  LOGNAME="$(id -un)"
  SHELL=/bin/sh
  TMPDIR="$machine/tmp"
  XDG_CONFIG_HOME="$home/.config"
  XDG_DATA_HOME="$home/.local/share"
  XDG_STATE_HOME="$home/.local/state"
  XDG_CACHE_HOME="$home/.cache"
  XDG_RUNTIME_DIR="$machine/runtime"
  XDG_CONFIG_DIRS=/etc/xdg
  XDG_DATA_DIRS=/usr/share
  ALSOFT_CONF="$machine/alsoft.conf"
  "${passed[@]}"
)

start_own_display "$machine/xvfb"
status=0
env -i "${environment[@]}" DISPLAY="$DISPLAY" TALDOR_TEST_MACHINE="$machine" "$@" || status=$?
exit "$status"
