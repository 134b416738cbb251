#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures and builds into DIR. The
# configure step runs again whenever the options differ from the ones DIR was
# configured with, from a fresh cache, so that every option given (and none
# given before) takes effect. KADL_BUILD_JOBS sets the parallel jobs (default:
# one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$1"; shift
stamp="$dir/.kadl-configure-options"
wanted="$(printf '%s\n' "$@")"
if [ ! -f "$dir/build.ninja" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
  rm -f "$dir/CMakeCache.txt" "$stamp"
  cmake -S . -B "$dir" -G Ninja "$@"
  printf '%s' "$wanted" > "$stamp"
fi
cmake --build "$dir" -j "${KADL_BUILD_JOBS:-$(nproc)}"
