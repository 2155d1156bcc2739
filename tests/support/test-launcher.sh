#!/usr/bin/env bash
# How CTest runs every test (TALDOR_TEST_LAUNCHER, cmake/Testing.cmake):
#   bash test-launcher.sh <command...>
# runs the command with a virtual X server of its own (own-display.sh) and a folder of its own, made new for this
# run and removed at its end, in which lie the player's settings and data folders that the command is given
# (XDG_CONFIG_HOME, XDG_DATA_HOME). Neither of those exists when the command starts: no settings file or best
# times that another test, or an earlier run, left anywhere can change what this one sees. The command's exit
# status is this script's.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=own-display.sh
source "$here/own-display.sh"
folder="$(mktemp -d "${TMPDIR:-/tmp}/taldor-test.XXXXXX")"
trap 'stop_own_display; rm -rf "$folder"' EXIT
start_own_display "$folder/display"
export XDG_CONFIG_HOME="$folder/no-player-settings"
export XDG_DATA_HOME="$folder/no-player-data"
status=0
"$@" || status=$?
exit "$status"
