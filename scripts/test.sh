#!/usr/bin/env bash
# Sets up the machine, checks that no source folder includes a layer above
# it, builds, and runs every test: the release build (C++ and Python tests),
# then the C++ tests again under AddressSanitizer and UBSan, then the fuzz
# targets built with clang under libFuzzer, each replaying its corpus, and
# last the Python tests under ThreadSanitizer (scripts/tsan.sh). The
# first two builds treat warnings as errors, so the clean build stays clean.
# The release build uses the folder and options of scripts/run.sh.
# KADL_BUILD_JOBS sets the parallel jobs of the builds and of the test runs
# (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_layers.sh
jobs="${KADL_BUILD_JOBS:-$(nproc)}"

bash scripts/build.sh build/Release -DCMAKE_BUILD_TYPE=Release -DKADL_WERROR=ON
ctest --test-dir build/Release --output-on-failure -j "$jobs"

bash scripts/build.sh build/Sanitize -DCMAKE_BUILD_TYPE=Debug -DKADL_SANITIZE=ON -DKADL_BENCHMARKS=OFF -DKADL_WERROR=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/Sanitize --output-on-failure -j "$jobs"

# The fuzz targets as scripts/fuzz.sh builds and runs them (clang 14, ASan,
# UBSan, libFuzzer, in build/Fuzz), each input of fuzz/corpus once: a change
# that breaks their build under clang or one of the reproducers fails here.
FUZZ_JOBS="$jobs" FUZZ_PARALLEL="$jobs" bash scripts/fuzz.sh replay

# The Python module and its test module under ThreadSanitizer (build/Tsan),
# running the Python tests, among them compiles on several threads at once:
# a data race the sanitizer reports fails here.
KADL_BUILD_JOBS="$jobs" bash scripts/tsan.sh
