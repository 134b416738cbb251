#!/usr/bin/env bash
# Sets up the machine, builds the Python module, and compiles the example
# program through it, printing the image's sections, the compile report and
# the assembly listing. The build folder and its options are the ones
# scripts/test.sh uses, so neither command rebuilds what the other built; only
# the module and what it links are built here (tests and benchmarks are
# left to scripts/test.sh and scripts/bench.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build/Release -DCMAKE_BUILD_TYPE=Release -DKADL_WERROR=ON -- _kadl_compiler
sh build/Release/run_example.sh --listing
