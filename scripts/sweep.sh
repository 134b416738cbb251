#!/usr/bin/env bash
# sweep.sh [POINTS] [PROGRAM...]: the whole allocation-failure sweep. Builds
# allocation_sweep under AddressSanitizer and UBSan in build/Sanitize (the
# folder and options of scripts/test.sh) and runs every program of
# sweep/corpus (or the programs named) with the k-th heap block of its
# compile refused, for every k of a program of up to POINTS blocks (default
# 2000) and at POINTS points spread evenly with a random offset for a larger
# one, the leak checker on. Each run must end with the compile's memory error
# (or, past the last block, as the program ends), give back what it held, and
# leave the next compile as a fresh one; the script fails on any fault,
# sanitizer report or leak. SWEEP_SEED repeats a run's points (the run prints
# its seed); KADL_BUILD_JOBS sets the build's jobs and the programs swept at
# once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
points="${1:-2000}"
shift || true
if [ "$#" -eq 0 ]; then set -- sweep/corpus; fi
jobs="${KADL_BUILD_JOBS:-$(nproc)}"

bash scripts/setup.sh
bash scripts/build.sh build/Sanitize -DCMAKE_BUILD_TYPE=Debug -DKADL_SANITIZE=ON -DKADL_BENCHMARKS=OFF -DKADL_WERROR=ON \
  -- allocation_sweep

seed=()
if [ -n "${SWEEP_SEED:-}" ]; then seed=(--seed "$SWEEP_SEED"); fi
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build/Sanitize/sweep/allocation_sweep --points "$points" --jobs "$jobs" "${seed[@]}" "$@"
