#!/usr/bin/env bash
# Installs what the game needs, builds its executable alone, and runs it: in its window on a display, otherwise the headless
# first frame under a virtual X server, saved as a screenshot.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" game
bash "$root/scripts/build.sh" game
game="${TALDOR_BUILD_DIR:-$root/build}/bin/taldor"
if [ -n "${DISPLAY:-}" ]; then
  exec "$game" "$@"
fi
bash "$root/scripts/with-display.sh" "$game" --run_headless "$@"
shot="screenshot.ppm"
for ((i = 1; i <= $#; i++)); do
  if [ "${!i}" = "--filename" ] && [ $((i + 1)) -le $# ]; then j=$((i + 1)); shot="${!j}.ppm"; fi
done
echo "No display: rendered the first frame headless; the screenshot is $(realpath -m "$shot")"
