#include "foundation/HeapTuning.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace vexor {

namespace {

// Where the heap ends now: the C library answers from its own record.
std::uintptr_t heapEnd() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

std::uintptr_t roundUp(std::uintptr_t address) {
  return (address + HeapTuning::kLargePage - 1) & ~(HeapTuning::kLargePage - 1);
}

struct Advised {
  std::mutex mutex;
  std::uintptr_t end = 0;  // the heap is asked for large pages up to here
};

Advised& advised() {
  static Advised state;
  return state;
}

// Asks for large pages on [from, to), from rounded up to a large page: the
// system gives one only where a whole aligned one lies in the range. A
// refusal (no such pages on this system) leaves the heap as it was.
void advise(std::uintptr_t from, std::uintptr_t to) {
  from = roundUp(from);
  if (from >= to) return;
  madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Grows the heap's free top by the pad now, so that it can be asked for large
// pages before any compile writes to it: a block just larger than the free
// top makes the C library extend the heap by the block and the pad, and
// freeing it leaves all of it free at the top.
void growTopAndAdvise() {
  const std::size_t freeTop = mallinfo2().keepcost;
  const std::size_t block = freeTop + HeapTuning::kLargePage;
  if (block < static_cast<std::size_t>(HeapTuning::kMapThreshold)) {
    // Through a volatile pointer: a compiler may drop a block nobody uses.
    void* volatile grown = std::malloc(block);
    std::free(grown);
  }
  Advised& state = advised();
  const std::lock_guard lock(state.mutex);
  const std::uintptr_t end = heapEnd();
  advise(end - mallinfo2().keepcost, end);
  state.end = end;
}

}  // namespace

bool HeapTuning::keepFreedMemoryForReuse() {
  static const bool applied = [] {
    const bool taken = mallopt(M_MMAP_THRESHOLD, kMapThreshold) == 1 &&
                       mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1 && mallopt(M_TOP_PAD, kTopPad) == 1;
    if (taken) growTopAndAdvise();
    return taken;
  }();
  return applied;
}

void HeapTuning::adviseLargePages() {
  if (!keepFreedMemoryForReuse()) return;
  Advised& state = advised();
  const std::lock_guard lock(state.mutex);
  const std::uintptr_t end = heapEnd();
  if (end > state.end) advise(state.end, end);
  state.end = end;
}

}  // namespace vexor
