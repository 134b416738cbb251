#!/usr/bin/env bash
# Sets up the machine, builds, and runs the demonstration.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build/Release -DCMAKE_BUILD_TYPE=Release
build/Release/kadl_demo
