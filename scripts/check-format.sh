#!/usr/bin/env bash
# Checks that every C++ source and header under src/, tools/ and tests/ follows .clang-format; lists the files
# that do not and fails. With --fix, rewrites those files in place instead.
#   bash scripts/check-format.sh [--fix] [file ...]      (no files: the whole tree)
# Environment: CLANG_FORMAT (the formatter, default clang-format).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
formatter="${CLANG_FORMAT:-clang-format}"
command -v "$formatter" >/dev/null || { echo "check-format: $formatter is not installed (bash scripts/setup.sh)"; exit 1; }

fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; shift; fi

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  # Tracked and new (not ignored) files, so that build trees and generated sources never count.
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' \
      'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' | sort -u | while read -r f; do [ -f "$f" ] && echo "$f"; done)
  else
    mapfile -t files < <(find src tools tests -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
  fi
fi
[ ${#files[@]} -gt 0 ] || { echo "check-format: no C++ files found"; exit 0; }

if [ "$fix" = 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 8 -P "$(nproc)" "$formatter" -i --style=file
  echo "check-format: formatted ${#files[@]} files"
  exit 0
fi

# One formatter run over all files (it takes about a second); it names every file it would change in its
# messages ("<file>:<line>:<col>: error: ..."), which parallel runs would interleave.
report="$(printf '%s\0' "${files[@]}" | xargs -0 "$formatter" --dry-run -Werror --style=file \
  2>&1 >/dev/null || true)"
mapfile -t bad < <(printf '%s\n' "$report" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*clang-format-violations.*/\1/p' | sort -u)
if [ ${#bad[@]} -eq 0 ] && [ -n "$report" ]; then
  # Something other than a style difference (an unreadable file, a broken .clang-format): show it.
  printf '%s\n' "$report" | head -20
  echo "check-format: the formatter failed"
  exit 1
fi
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: ${#bad[@]} of ${#files[@]} files do not follow .clang-format:"
  printf '  %s\n' "${bad[@]}"
  echo "check-format: see the changes with 'clang-format --dry-run <file>'; fix them all with 'bash scripts/check-format.sh --fix'"
  exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
