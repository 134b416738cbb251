#!/usr/bin/env bash
# tsan.sh [TEST...]: builds the Python module under ThreadSanitizer in
# build/Tsan and runs the module's Python tests with it (by default all of
# tests/python; name unittest targets such as
# test_compile_kadl.ThreadTest to run fewer). Only the two modules those
# tests import are built: _kadl_compiler and the test module
# _kadl_compiler_forwarding (tests/pymodule), both put on PYTHONPATH as the
# release build's ctest does. The interpreter itself is not instrumented, so
# the sanitizer's runtime is preloaded; any data race it reports ends the run
# with an error. Tests of one thread that take minutes under the sanitizer
# skip themselves (KADL_TSAN=1): the release build runs them. tsan.supp
# silences the reports that are glibc's own synchronisation, which the
# sanitizer cannot see (each entry says why).
# KADL_BUILD_JOBS sets the parallel jobs of the build (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

dir=build/Tsan
bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKADL_TSAN=ON -DKADL_BENCHMARKS=OFF \
  -- _kadl_compiler _kadl_compiler_forwarding

python=$(sed -n 's/^_Python_EXECUTABLE:INTERNAL=//p' "$dir/CMakeCache.txt")
module_dir=$(dirname "$(find "$dir/src/pymodule" -name '_kadl_compiler*.so' | head -1)")
forwarding_dir=$(dirname "$(find "$dir/tests/pymodule" -name '_kadl_compiler_forwarding*.so' | head -1)")
runtime=$(${CXX:-g++} -print-file-name=libtsan.so)
root=$PWD

cd tests/python
if [ "$#" -eq 0 ]; then set -- discover -v -s . -t .; else set -- -v "$@"; fi
KADL_TSAN=1 LD_PRELOAD="$(readlink -f "$runtime")" PYTHONPATH="$root/$module_dir:$root/$forwarding_dir" \
  TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
  "$python" -m unittest "$@"
