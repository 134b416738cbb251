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
# The peers: Lua 5.4, and numpy for the system's python3.
bash scripts/setup.sh lua5.4 python3-numpy
dir=build/Release
bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DKADL_WERROR=ON -- _kadl_compiler bench_ShapesBench

json="$dir/bench/shapes.json"
"$dir/bench/bench_ShapesBench" --benchmark_repetitions="$runs" --benchmark_min_time=0.2 \
  --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json
echo

python=$(sed -n 's/^_Python_EXECUTABLE:INTERNAL=//p' "$dir/CMakeCache.txt")
module_dir=$(dirname "$(find "$dir/src/pymodule" -name '_kadl_compiler*.so' | head -1)")
PYTHONPATH="$module_dir" "$python" bench/compile_kadl_bench.py --runs "$runs" \
  --native "$json" --native-binary "$dir/bench/bench_ShapesBench"
