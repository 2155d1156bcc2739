#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit, GPU and end-to-end) under a virtual X server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
cd "${TALDOR_BUILD_DIR:-$root/build}"
bash "$root/scripts/with-display.sh" ctest --output-on-failure -j 2 "$@"
