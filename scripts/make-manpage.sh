#!/usr/bin/env bash
# Writes the game's manual page (section 6) from packaging/taldor.6.in: the options are the usage lines that
# the game's own --help prints, the keys and the settings are the rows of the README's tables of inputs and of
# settings, so no list can drift from what it documents.
# Usage: bash scripts/make-manpage.sh <taldor executable> <output file>
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
game="$1"
output="$2"

# roff text: backslashes and hyphens escaped, a leading dot or quote made harmless.
escape() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }
# A table cell without its surrounding blanks.
trim() { sed -e 's/^ *//' -e 's/ *$//'; }

options="$(
  "$game" --help | sed -n 's/^  \(--[a-z_]*\)\( <[a-z]*>\)\{0,1\}  *\(.*\)$/\1|\2|\3/p' |
    while IFS='|' read -r name value text; do
      value="${value# <}"
      value="${value%>}"
      echo ".TP"
      if [ -n "$value" ]; then
        echo ".BI \"$(escape <<<"$name") \" $value"
      else
        echo ".B $(escape <<<"$name")"
      fi
      escape <<<"$text"
    done
)"
[ -n "$options" ] || { echo "make-manpage: $game --help printed no options" >&2; exit 1; }

keys="$(
  # Every table row under "Playing" but the tables' header rows (the rows that a "|---" line follows), each table
  # under the title of its "###" part (the player's keys, the developer's, the gamepad).
  sed -n '/^## Playing/,/^## /p' "$root/README.md" | grep -e '^|' -e '^### ' |
    awk '/^### / { if (held != "") print held; held = ""; title = substr($0, 5); next }
         /^\|-/ { held = ""; next }
         { if (title != "") { print "### " title; title = "" } else if (held != "") print held; held = $0 }
         END { if (held != "") print held }' |
    while IFS='|' read -r first input effect _; do
      if [ "${first#\#\#\# }" != "$first" ]; then
        echo ".SS $(escape <<<"${first#\#\#\# }")"
        continue
      fi
      input="$(trim <<<"$input")"
      effect="$(trim <<<"$effect")"
      echo ".TP"
      echo ".B $(escape <<<"$input")"
      escape <<<"$effect"
    done
)"
[ -n "$keys" ] || { echo "make-manpage: no table of inputs under '## Playing' in README.md" >&2; exit 1; }

settings="$(
  # The rows of the README's settings table (the one whose header starts with "| Setting |").
  sed -n '/^| Setting |/,/^$/p' "$root/README.md" | grep '^| `' |
    while IFS='|' read -r _ names file default effect _; do
      names="$(trim <<<"$names" | tr -d '`')"
      file="$(trim <<<"$file" | tr -d '`')"
      default="$(trim <<<"$default")"
      effect="$(trim <<<"$effect")"
      echo ".TP"
      echo ".B $(escape <<<"$names")"
      escape <<<"$file, default $default: $effect"
    done
)"
[ -n "$settings" ] || { echo "make-manpage: no settings table in README.md" >&2; exit 1; }

version="$("$game" --version | tail -n 1)"
version="${version#taldor }"
# The date of the newest changelog entry, which is the release's.
date="$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$root/packaging/changelog" | head -n 1)" +%Y-%m-%d)"

awk -v options="$options" -v keys="$keys" -v settings="$settings" -v version="$version" -v date="$date" '
  $0 == "@OPTIONS@" { print options; next }
  $0 == "@KEYS@" { print keys; next }
  $0 == "@SETTINGS@" { print settings; next }
  { gsub("@VERSION@", version); gsub("@DATE@", date); print }
' "$root/packaging/taldor.6.in" >"$output"
