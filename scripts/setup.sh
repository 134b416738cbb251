#!/usr/bin/env bash
# setup.sh [package...]: installs the Debian 12 packages the build needs,
# and the ones named (scripts/bench.sh names its peers). Idempotent:
# packages already present are skipped, so a second run costs a dpkg query
# and nothing more.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache git
  libboost1.81-dev
  libboost-json1.81-dev libboost-log1.81-dev libboost-filesystem1.81-dev
  libboost-serialization1.81-dev libboost-thread1.81-dev libboost-regex1.81-dev
  libboost-system1.81-dev libboost-date-time1.81-dev
  pybind11-dev libmsgsl-dev zlib1g-dev flex bison
  libgtest-dev libgmock-dev libbenchmark-dev binutils
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
