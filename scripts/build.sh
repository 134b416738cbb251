#!/usr/bin/env bash
# build.sh DIR [cmake options...] [-- target...]: configures and builds into
# DIR, every target or only the ones named after `--`. The configure step
# runs again whenever the options differ from the ones DIR was configured
# with, from a fresh cache, so that every option given (and none given
# before) takes effect. KADL_BUILD_JOBS sets the parallel jobs (default: one
# per core).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$1"; shift
options=()
targets=()
while [ "$#" -gt 0 ]; do
  if [ "$1" = "--" ]; then
    shift
    targets=("$@")
    break
  fi
  options+=("$1")
  shift
done
stamp="$dir/.kadl-configure-options"
wanted="$(printf '%s\n' "${options[@]}")"
if [ ! -f "$dir/build.ninja" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
  rm -f "$dir/CMakeCache.txt" "$stamp"
  cmake -S . -B "$dir" -G Ninja "${options[@]}"
  printf '%s' "$wanted" > "$stamp"
fi
if [ "${#targets[@]}" -gt 0 ]; then
  cmake --build "$dir" -j "${KADL_BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"
else
  cmake --build "$dir" -j "${KADL_BUILD_JOBS:-$(nproc)}"
fi
