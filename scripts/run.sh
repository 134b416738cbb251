#!/usr/bin/env bash
# Sets up the machine, builds, and compiles the example program through the
# Python module, printing the image's sections and the compile report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build/Release -DCMAKE_BUILD_TYPE=Release
sh build/Release/run_example.sh
