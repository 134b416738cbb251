#!/usr/bin/env bash
# bench.sh [RUNS]: compile speed and memory beside the peers, in one run.
# Builds the Python module and bench/ShapesBench.cpp in build/Release (the
# folder and options of scripts/run.sh and scripts/test.sh), installs the
# peers when missing (Lua 5.4; numpy for the system's python3), runs the
# native benchmark of the program shapes, then bench/compile_kadl_bench.py,
# which prints our times beside the peers', their ratios, the scaling from
# 1x to 10x and the peak memory of each compile. Each case counts its best
# of RUNS runs (default 5): the machine may be shared, so compare ratios.
# A benchmark, not a test: neither ctest nor scripts/test.sh runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
bash scripts/setup.sh
dir=build/Release
bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DKADL_WERROR=ON -- _kadl_compiler bench_ShapesBench

peers=()
command -v lua5.4 >/dev/null || peers+=(lua5.4)
/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1 || peers+=(python3-numpy)
if [ "${#peers[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "bench: installing ${peers[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${peers[@]}"
fi

json="$dir/bench/shapes.json"
"$dir/bench/bench_ShapesBench" --benchmark_repetitions="$runs" --benchmark_min_time=0.2 \
  --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json
echo

python=$(sed -n 's/^_Python_EXECUTABLE:INTERNAL=//p' "$dir/CMakeCache.txt")
module_dir=$(dirname "$(find "$dir/src/pymodule" -name '_kadl_compiler*.so' | head -1)")
PYTHONPATH="$module_dir" "$python" bench/compile_kadl_bench.py --runs "$runs" \
  --native "$json" --native-binary "$dir/bench/bench_ShapesBench"
