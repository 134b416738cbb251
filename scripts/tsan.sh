#!/usr/bin/env bash
# tsan.sh [TEST...]: builds the Python module under ThreadSanitizer in
# build/Tsan and runs the module's Python tests with it (by default all of
# tests/python; name unittest targets such as
# test_compile_kadl.ThreadTest to run fewer). The interpreter itself is not
# instrumented, so the sanitizer's runtime is preloaded; any data race it
# reports ends the run with an error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

dir=build/Tsan
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKADL_TSAN=ON -DKADL_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "${KADL_BUILD_JOBS:-$(nproc)}" --target _kadl_compiler

python=$(sed -n 's/^_Python_EXECUTABLE:INTERNAL=//p' "$dir/CMakeCache.txt")
module_dir=$(dirname "$(find "$dir/src/pymodule" -name '_kadl_compiler*.so' | head -1)")
runtime=$(${CXX:-g++} -print-file-name=libtsan.so)

cd tests/python
if [ "$#" -eq 0 ]; then set -- discover -v -s . -t .; else set -- -v "$@"; fi
LD_PRELOAD="$(readlink -f "$runtime")" PYTHONPATH="$OLDPWD/$module_dir" \
  TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
  "$python" -m unittest "$@"
