#!/usr/bin/env bash
# fuzz.sh [SECONDS] [TARGET...]: builds the libFuzzer targets of fuzz/ with
# clang 14 (AddressSanitizer and UBSan) in build/Fuzz and runs each target
# for SECONDS (default 600), two at a time, one worker each. Without TARGET
# names every target runs. New inputs go to build/Fuzz/corpus/<Target>, the
# seeds in fuzz/corpus/<Target> are only read; a crash, leak, timeout or
# broken property leaves its input in build/Fuzz/artifacts/<Target>/ and is
# listed at the end. Copy a reproducer into fuzz/corpus/<Target> once its
# fault is fixed: the replay test keeps it fixed.
#
# fuzz.sh replay [TARGET...]: builds the same way and runs every input of
# fuzz/corpus/<Target> once through the libFuzzer program (-runs=0), with the
# limits of a fuzz run; any failure fails the script (scripts/test.sh runs
# this, so a change that breaks the targets or their corpus fails CI).
#
# Settings from the environment: FUZZ_PARALLEL (targets at once, default 2),
# FUZZ_FORK (run each target in libFuzzer's fork mode with that many
# processes: a timeout, out-of-memory or crash is kept as a finding and the
# run goes on, the way to spend hours on one target), FUZZ_RUNS (stop after
# that many executions instead of the time), FUZZ_JOBS
# (build jobs, default 4), FUZZ_MAX_LEN (longest input, default 65536),
# FUZZ_TIMEOUT (seconds one input may take, default 10, 120 in a replay;
# raise it on a machine shared with other work, where a stall times out any
# input).
#
# The default build does not need clang: only this script installs it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true

# clang with its sanitizer and libFuzzer runtimes, and llvm-symbolizer for
# the reports' stack traces.
bash scripts/setup.sh clang-14 libclang-rt-14-dev llvm-14

dir=build/Fuzz
if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/targets/*Fuzz.cpp; do
    name=$(basename "$f" .cpp)
    targets+=("${name%Fuzz}")
  done
fi

KADL_BUILD_JOBS="${FUZZ_JOBS:-4}" bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKADL_FUZZ=ON -DKADL_PYTHON_MODULE=OFF -DKADL_BENCHMARKS=OFF -- "${targets[@]/#/fuzz_}"

# The CSV and cache targets write files on every input: a memory-backed
# temporary folder keeps them from waiting on the disk.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

# What one input may take. A replay checks that every reproducer stays
# fixed, not how fast the sanitized build runs on a machine shared with
# other builds: a compile input that fills the sample budget takes seconds
# in the release build and several times that under the sanitizers, so a
# replay gives each input longer (bench/hostile_inputs.py measures speed).
if [ "$seconds" = replay ]; then timeout="${FUZZ_TIMEOUT:-120}"; else timeout="${FUZZ_TIMEOUT:-10}"; fi
bounds=(-rss_limit_mb=2048 -timeout="$timeout" -close_fd_mask=1)
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
parallel="${FUZZ_PARALLEL:-2}"

if [ "$seconds" = replay ]; then
  # Every input of the repository's corpus once, in full length (no
  # -max_len: libFuzzer then admits the longest input of the folder). A
  # failing target prints the end of its log and fails the script.
  rm -f "$dir"/replay_*.failed
  replay_target() {
    local name="$1" log="$dir/replay_$name.log"
    mkdir -p "$dir/replay-artifacts/$name"
    if "$dir/fuzz/fuzz_$name" "fuzz/corpus/$name" -runs=0 "${bounds[@]}" \
         -artifact_prefix="$dir/replay-artifacts/$name/" >"$log" 2>&1; then
      echo "$name: replayed $(find "fuzz/corpus/$name" -type f | wc -l) inputs"
    else
      touch "$dir/replay_$name.failed"
      echo "$name: FAILED, the end of $log:"
      tail -n 40 "$log"
    fi
  }
  for name in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    replay_target "$name" &
  done
  wait
  if compgen -G "$dir/replay_*.failed" >/dev/null; then
    echo "corpus replay failed"
    exit 1
  fi
  exit 0
fi

limit=(-max_total_time="$seconds")
if [ -n "${FUZZ_RUNS:-}" ]; then limit=(-runs="$FUZZ_RUNS"); fi
fork=()
if [ -n "${FUZZ_FORK:-}" ]; then
  fork=(-fork="$FUZZ_FORK" -ignore_timeouts=1 -ignore_ooms=1 -ignore_crashes=1)
fi

# One target: its own work corpus (seeded from the repository's), artifacts
# and log. Prints the last status line of the run.
run_target() {
  local name="$1"
  local work="$dir/corpus/$name" artifacts="$dir/artifacts/$name/"
  mkdir -p "$work" "$artifacts"
  local status=0
  "$dir/fuzz/fuzz_$name" "$work" "fuzz/corpus/$name" "${limit[@]}" "${fork[@]}" "${bounds[@]}" \
    -max_len="${FUZZ_MAX_LEN:-65536}" -print_final_stats=1 -artifact_prefix="$artifacts" \
    >"$dir/fuzz_$name.log" 2>&1 || status=$?
  echo "$name: exit $status; $(grep -E '^stat::number_of_executed_units|^#[0-9]+.*(DONE|cov)' "$dir/fuzz_$name.log" | tail -2 | tr '\n' ' ')"
}

for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_target "$name" &
done
wait

# libFuzzer also keeps an input that once took over ten seconds without
# reaching the timeout (a machine stalled by other work does that to every
# run at once): run each again, and count it only when it is slow again.
for slow in $(find "$dir/artifacts" -type f -name 'slow-unit-*' 2>/dev/null | sort); do
  name=$(basename "$(dirname "$slow")")
  if timeout 10 "$dir/fuzz/fuzz_$name" "$slow" >/dev/null 2>&1; then
    echo "slow only once (ran again within the timeout): $slow"
    mkdir -p "$dir/slow-once/$name" && mv "$slow" "$dir/slow-once/$name/"
  fi
done

found=$(find "$dir/artifacts" -type f 2>/dev/null | sort)
if [ -n "$found" ]; then
  echo "findings:"
  echo "$found"
  exit 1
fi
echo "no findings"
