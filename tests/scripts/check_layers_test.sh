#!/usr/bin/env bash
# check_layers_test.sh CHECK: runs the layer check on small trees made in a
# temp folder: one with upward includes (in src/ and in tests/) that it must
# refuse, naming each file and line, and the same tree without them, which
# it must pass.
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

fail() { echo "check_layers_test: $*" >&2; exit 1; }

mkdir -p "$tree/src/low" "$tree/src/mid" "$tree/src/top" "$tree/tests/mid" "$tree/tests/python"
cat > "$tree/CMakeLists.txt" <<'CMAKE'
project(fixture)
set(KADL_LAYERS
  low   # the bottom (and a comment with "top/X.h" in it)
  mid
  top)  # the top
add_subdirectory(src/low)
CMAKE
printf '#include "low/A.h"\n#include <top/Ignored.h>\n' > "$tree/src/low/B.h"
printf '#pragma once\n#include "low/B.h"\n#  include "top/T.h"\n' > "$tree/src/low/A.h"
printf '#include "mid/M.h"\n#include "low/A.h"\n' > "$tree/src/mid/M.cpp"
printf '#include "mid/M.h"\n// #include "top/T.h" in a comment\n#include "top/T.h"\n' > "$tree/tests/mid/MTest.cpp"
printf '#include "mid/M.h"\n#include "low/A.h"\n#include "other/Lib.h"\n' > "$tree/src/top/T.h"
printf '#include "top/T.h"\n' > "$tree/tests/python/helper.h"   # not a layer's tests

expected="src/low/A.h:3: low includes top
tests/mid/MTest.cpp:3: mid includes top"
if output=$(bash "$check" "$tree"); then fail "an upward include passed"; fi
[ "$output" = "$expected" ] || fail "unexpected report:
$output
expected:
$expected"

sed -i '3d' "$tree/src/low/A.h" "$tree/tests/mid/MTest.cpp"
output=$(bash "$check" "$tree") || fail "a tree without upward includes was refused: $output"
[ -z "$output" ] || fail "unexpected report for a clean tree: $output"

mkdir "$tree/src/stray"
if output=$(bash "$check" "$tree"); then fail "a folder outside the layer list passed"; fi
[ "$output" = "src/stray: not a layer (add it to KADL_LAYERS)" ] || fail "unexpected report: $output"
echo "check_layers_test: passed"
