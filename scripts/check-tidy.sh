#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the game's own sources in src/ and tools/, in parallel, from the build's
# compile_commands.json; prints every finding and fails on any. A file whose source, headers, compile command
# and checks are unchanged since it last passed anywhere on this machine is skipped, so a rerun after a small
# edit takes seconds, and so does a fresh clone after an earlier one passed.
#   bash scripts/check-tidy.sh [file ...]        (no files: every source of src/ and tools/)
# Environment: TALDOR_BUILD_DIR (default build/), CLANG_TIDY (default clang-tidy), TIDY_JOBS (default nproc),
# TIDY_NO_CACHE=1 checks every file again, TALDOR_TIDY_CACHE the folder of passes (default
# ~/.cache/taldor/tidy, outside the clone).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TALDOR_BUILD_DIR:-$root/build}"
tidy="${CLANG_TIDY:-clang-tidy}"
jobs="${TIDY_JOBS:-$(nproc)}"
command -v "$tidy" >/dev/null || { echo "check-tidy: $tidy is not installed (bash scripts/setup.sh)"; exit 1; }
if [ ! -f "$build/compile_commands.json" ]; then
  # Configuring is enough: the analysis needs the compile commands, not the objects.
  bash "$root/scripts/build.sh" configure
fi

# The sources to check, as absolute paths, taken from the compile commands (only our own, never tests/ or
# generated files), each with the digest of its compile command with the clone's and the build folder's paths
# taken out, so that the same command in another clone has the same digest.
declare -A commandDigest
all=()
while IFS=$'\t' read -r path digest; do
  all+=("$path")
  commandDigest[$path]="$digest"
done < <(python3 - "$build/compile_commands.json" "$root" "$build" <<'PY'
import hashlib, json, os, sys
root, build = sys.argv[2], os.path.realpath(sys.argv[3])
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    if rel.split(os.sep)[0] in ("src", "tools") and path not in seen:
        seen.add(path)
        command = entry.get("command") or " ".join(entry["arguments"])
        command = command.replace(build, "<build>").replace(root, "<root>")
        print(path + "\t" + hashlib.sha256(command.encode()).hexdigest())
PY
)
files=()
if [ $# -gt 0 ]; then
  for arg in "$@"; do
    path="$(realpath -m "$arg")"
    printf '%s\n' "${all[@]}" | grep -qxF "$path" || { echo "check-tidy: $arg is not a source of src/ or tools/ in the build"; exit 1; }
    files+=("$path")
  done
else
  files=("${all[@]}")
fi

# A file passes again without a run when nothing it could see has changed: its own text, every header of
# src/ and tools/, the checks (not their comments), the tool's version and its compile command (which holds
# the configuration: build type, flags, definitions). Passes are kept by those contents only, never by time.
cache="${TALDOR_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/taldor/tidy}"
mkdir -p "$cache"
common="$( (grep -v '^ *#' "$root/.clang-tidy"; "$tidy" --version;
  cd "$root" && find src tools -name '*.h' -print0 | sort -z | xargs -0 cat) | sha256sum | cut -c1-64)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
todo=()
for f in "${files[@]}"; do
  key="$( (echo "$common"; echo "${commandDigest[$f]}"; cat "$f") | sha256sum | cut -c1-64)"
  if [ "${TIDY_NO_CACHE:-0}" != 1 ] && [ -f "$cache/$key" ]; then continue; fi
  todo+=("$f")
  echo "$key" > "$work/$(echo "$f" | sha256sum | cut -c1-16).key"
done

start=$SECONDS
echo "check-tidy: checking ${#todo[@]} of ${#files[@]} sources with $jobs jobs ..."
header_filter="^$root/(src|tools)/"
if [ ${#todo[@]} -gt 0 ]; then
  export tidy build header_filter work
  printf '%s\0' "${todo[@]}" | xargs -0 -P "$jobs" -I{} bash -c '
    f="$1"; id="$(echo "$f" | sha256sum | cut -c1-16)"
    if "$tidy" -p "$build" --quiet --header-filter="$header_filter" "$f" >"$work/$id.out" 2>&1; then
      touch "$work/$id.ok"
    fi' _ {}
fi

failed=()
for f in "${todo[@]}"; do
  id="$(echo "$f" | sha256sum | cut -c1-16)"
  if [ -f "$work/$id.ok" ]; then
    cp /dev/null "$cache/$(cat "$work/$id.key")"
  else
    failed+=("$f")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  # A finding in a shared header shows once per source that includes it; print each finding once.
  for f in "${failed[@]}"; do
    grep -v -e ' warnings\? generated\.$' -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' \
      "$work/$(echo "$f" | sha256sum | cut -c1-16).out" || true
  done | awk '/^\/.*: (error|warning): / { seen_block = ($0 in seen); seen[$0] = 1 } !seen_block' \
       | sed "s|$root/||"
  echo "check-tidy: findings in ${#failed[@]} of ${#files[@]} sources ($((SECONDS - start)) s):"
  for f in "${failed[@]}"; do echo "  ${f#"$root"/}"; done
  echo "check-tidy: fix them, or silence one line with // NOLINT(<check>): <why the check is wrong here>"
  exit 1
fi
echo "check-tidy: ${#files[@]} sources clean ($((SECONDS - start)) s)"
