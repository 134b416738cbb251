#!/usr/bin/env bash
# check_layers.sh [ROOT]: refuses an #include of a layer above the including
# file's own. The layers and their order, bottom to top, are read from
# KADL_LAYERS in ROOT/CMakeLists.txt (default: this repository). Every file
# under ROOT/src/<layer>/ and ROOT/tests/<layer>/ may include its own layer
# and the layers below it. Prints `file:line: <layer> includes <higher layer>`
# for each upward include, and exits 1 if there is any (2 when the layer list
# cannot be read).
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
root="${root%/}"

# The words of set(KADL_LAYERS ...), comments removed.
layers=$(awk '
  { sub(/#.*/, "") }
  !inList && /^[ \t]*set\([ \t]*KADL_LAYERS([ \t]|$)/ { inList = 1; sub(/.*KADL_LAYERS/, "") }
  inList {
    closed = index($0, ")") > 0
    sub(/\).*/, "")
    n = split($0, words, /[ \t]+/)
    for (i = 1; i <= n; i++) if (words[i] != "") print words[i]
    if (closed) exit
  }' "$root/CMakeLists.txt" 2>/dev/null || true)
if [ -z "$layers" ]; then
  echo "check_layers: no KADL_LAYERS list in $root/CMakeLists.txt" >&2
  exit 2
fi

status=0

# Every folder under src/ must be a layer, or its files could not be checked.
for dir in "$root"/src/*/; do
  [ -d "$dir" ] || continue
  name=$(basename "$dir")
  if ! grep -qx -- "$name" <<<"$layers"; then
    echo "src/$name: not a layer (add it to KADL_LAYERS)"
    status=1
  fi
done

files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(
  for layer in $layers; do
    for dir in "$root/src/$layer" "$root/tests/$layer"; do
      [ -d "$dir" ] && find "$dir" -type f -print0
    done
  done | sort -z)
[ ${#files[@]} -gt 0 ] || exit "$status"

awk -v order="$(tr '\n' ' ' <<<"$layers")" -v prefix="$root/" '
  BEGIN { n = split(order, names, " "); for (i = 1; i <= n; i++) rank[names[i]] = i }
  FNR == 1 {
    path = substr(FILENAME, length(prefix) + 1)   # src/<layer>/... or tests/<layer>/...
    split(path, parts, "/")
    own = parts[2]
  }
  /^[ \t]*#[ \t]*include[ \t]*"[A-Za-z0-9_]+\// {
    folder = $0
    sub(/^[^"]*"/, "", folder)
    sub(/\/.*/, "", folder)
    if ((folder in rank) && rank[folder] > rank[own]) {
      print path ":" FNR ": " own " includes " folder
      bad = 1
    }
  }
  END { exit bad }' "${files[@]}" || status=1

exit "$status"
