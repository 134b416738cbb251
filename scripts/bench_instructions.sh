#!/usr/bin/env bash
# bench_instructions.sh [SHAPE...]: the instructions one compile executes,
# counted by callgrind, for each program shape of bench/ShapesBench.cpp at 1x
# and 10x, and their ratio. Unlike times, the counts do not move with the load
# of a shared machine, so they show whether each pass stays linear (a ratio
# near 10) and what a change saves, to the instruction. They leave out what
# times include besides: cache misses, page faults and the allocator's
# system calls. A benchmark, not a test: neither ctest nor scripts/test.sh
# runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh valgrind
dir=build/Release
bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DKADL_WERROR=ON -- bench_ShapesBench
binary="$dir/bench/bench_ShapesBench"
if [ "$#" -gt 0 ]; then
  shapes=("$@")
else
  shapes=(blocks nested_if nested_while unrolled_for many_waves function_calls waves_in_branches)
fi

# Instructions inside compileKadlInto during one iteration of the benchmark.
count() {
  local out log
  out=$(mktemp) log=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect='vexor::compileKadlInto*' "$binary" --benchmark_filter="$1" \
    --benchmark_min_time=0.000001 >/dev/null 2>"$log"
  sed -n 's/.*Collected : *//p' "$log"
  rm -f "$out" "$log"
}

printf '%-20s %14s %14s %8s\n' shape "1x" "10x" "10x/1x"
for shape in "${shapes[@]}"; do
  one=$(count "^compile/$shape/1x\$")
  ten=$(count "^compile/$shape/10x\$")
  printf '%-20s %14s %14s %8s\n' "$shape" "$one" "$ten" "$(awk -v a="$one" -v b="$ten" 'BEGIN { printf "%.2f", b / a }')"
done
