#pragma once
// The process heap, set up for compiling over and over in one process.
//
// A compile allocates a few megabytes (instruction lists, waves) and frees
// them at its end. With the C library's default limits, the freed top of the
// heap goes back to the system at once and a large block is mapped and
// unmapped on its own, so the next compile pays a page fault for every page it
// touches again: more than half the time of a mid-sized compile in a
// measurement loop. Raising both limits keeps that memory in the process for
// the next compile; what stays is bounded by the trim limit.

namespace vexor {

class HeapTuning {
 public:
  // Blocks below this size come from the heap rather than from a mapping of
  // their own (the C library's own ceiling for its adaptive limit).
  static constexpr int kMapThreshold = 32 << 20;
  // Free memory at the top of the heap up to this size stays in the process.
  static constexpr int kTrimThreshold = 64 << 20;

  // Sets both limits once per process; later calls do nothing. Returns
  // whether the C library took them (a sanitizer's allocator ignores them).
  static bool keepFreedMemoryForReuse();
};

}  // namespace vexor
