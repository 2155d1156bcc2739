#!/usr/bin/env bash
# The headless frame under valgrind: exit 0, the screenshot line, and no error or definite leak outside the
# suppressed driver internals. Usage: leak_check.sh <executable> <suppressions> <working directory>
set -uo pipefail
executable="$1"
suppressions="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
valgrind --quiet --leak-check=full --errors-for-leak-kinds=definite --show-leak-kinds=definite \
  --error-exitcode=97 --num-callers=40 --keep-debuginfo=yes --suppressions="$suppressions" \
  --log-file=valgrind.log "$executable" --run_headless > game.txt 2>&1
status=$?
if [ "$status" -ne 0 ] || ! grep -qx "Screenshot saved to disk" game.txt || [ -s valgrind.log ]; then
  echo "exit status $status (97: valgrind found errors or definite leaks)"
  echo "---- valgrind ----"
  cat valgrind.log
  echo "---- game (last lines) ----"
  tail -n 20 game.txt
  exit 1
fi
echo "headless frame clean under valgrind"
