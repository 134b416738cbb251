// Speed of one throttle check while the tracker holds many live entries (say
// a loop that logs a different text per item under a long throttle). The
// check drops stale entries in order of expiry, so it stays logarithmic in the
// number of entries instead of walking all of them under the lock.
#include "foundation/MessageTracker.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using vexor::logging::detail::MessageTracker;
using vexor::logging::detail::TrackedMessage;

void BM_CheckWithLiveEntries(benchmark::State& state) {
  MessageTracker tracker;
  const auto entries = state.range(0);
  for (int64_t i = 0; i < entries; ++i) tracker.isFresh(TrackedMessage("item " + std::to_string(i), 3600, i));
  int64_t now = entries;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tracker.isFresh(TrackedMessage("item 0", 3600, ++now)));
  }
  state.SetComplexityN(entries);
}
BENCHMARK(BM_CheckWithLiveEntries)->RangeMultiplier(8)->Range(8, 1 << 18)->Complexity();

}  // namespace
