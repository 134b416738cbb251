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
//
// A compile also touches its megabytes of small objects all over, and with
// 4 KiB pages a good part of its time goes to misses of the processor's
// address-translation cache (500 blocks of statements: a third of the time).
// Where the system gives 2 MiB pages on request (transparent huge pages in
// "madvise" mode), the heap's free top is asked for them before a compile
// first touches it. Only the free top is: what the process already uses
// keeps its pages.

#include <cstddef>

namespace vexor {

class HeapTuning {
 public:
  // Blocks below this size come from the heap rather than from a mapping of
  // their own (the C library's own ceiling for its adaptive limit).
  static constexpr int kMapThreshold = 32 << 20;
  // Free memory at the top of the heap up to this size stays in the process.
  static constexpr int kTrimThreshold = 128 << 20;
  // The heap grows by at least this much beyond a request, so that what the
  // next compiles touch is there, and asked for large pages, before they touch
  // it. Only address space: a page counts once it is written.
  static constexpr int kTopPad = 64 << 20;
  static constexpr std::size_t kLargePage = std::size_t{2} << 20;

  // Sets the limits and grows the heap's top once per process; later calls do
  // nothing. Returns whether the C library took the limits (a sanitizer's
  // allocator ignores them).
  static bool keepFreedMemoryForReuse();

  // Asks for large pages on what the heap grew by since the last call: cheap
  // when it did not grow, so it is called before every compile.
  static void adviseLargePages();
};

}  // namespace vexor
