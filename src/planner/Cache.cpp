/*
 * Keeps the layout of a wave cache as a list of slots ordered by start address, each a byte range
 * with a wave and a play state, and places new waves in it. allocate chooses between a whole-wave
 * slot and a double buffer, getBestPosition picks an address, and memoryWrite drops every
 * overlapped slot before inserting the new one. The list may be shared with other holders and is
 * copied before slots are added or removed, while play, reuse and resetPlay change slot states in
 * place.
 */
#include "planner/Cache.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "planner/CacheException.h"
#include "waveforms/WaveformIR.h"

#include <algorithm>
#include <ostream>

namespace vexor {

namespace {

using MemSize32 = Cache::MemSize32;
using PointerState = Cache::PointerState;

// Throws a cache error whose text comes from the shared message table.
[[noreturn]] void fail(ErrorMessageT id) { VX_THROW(CacheException(errMsg[id])); }

// Slots are told apart by their wave's name; a slot without a wave has the
// empty name.
const std::string& waveName(const Cache::Pointer& p) {
  // Static, so the returned reference outlives the call.
  static const std::string none;
  return p.wave ? p.wave->name : none;
}

bool sameRange(const Cache::Pointer& a, const Cache::Pointer& b) {
  return a.start == b.start && a.size == b.size;
}

// Rounds up to a multiple of the granule, e.g. 400 with granule 128 gives 512; a zero page size
// leaves the size as it is.
uint32_t roundUp(uint32_t size, uint32_t granule) {
  if (granule == 0) return size;
  return (size + granule - 1) / granule * granule;
}

// Half-open ranges meet when either starts inside the other: [100,300) and [250,350) overlap,
// [100,300) and [300,400) do not.
bool overlaps(const Cache::Pointer& s, const Cache::Pointer& p) {
  const uint32_t sStart = s.start, pStart = p.start;
  return (sStart < pStart && sStart + s.size > pStart) ||
         (sStart >= pStart && sStart < pStart + p.size);
}

}  // namespace

std::string Cache::Pointer::str() const {
  // Prints the inclusive range, so start 0 and size 512 show as 0 - 511.
  const uint32_t lastByte = start + size - 1;
  return std::to_string(start.value()) + " - " + std::to_string(lastByte) + " -> " +
         stateText(state);
}

std::string Cache::stateText(PointerState state) {
  switch (state) {
    case PointerState::ready: return "ready";
    case PointerState::lastPlayed: return "last played";
    case PointerState::playing: return "playing";
    case PointerState::free: return "free";
  }
  return "INVALID STATE";
}

Cache::Cache(MemSize32 cacheSize, int32_t pageSize, bool fixed)
    : cacheSize(cacheSize), pageSize(pageSize), fixed(fixed), slots_(std::make_shared<Slots>()) {}

// The slot list, made this cache's own before it changes.
Cache::Slots& Cache::slotsToChange() {
  // Copies the list of slot pointers when another holder shares it, so the change stays with this
  // cache.
  if (slots_.use_count() > 1) slots_ = std::make_shared<Slots>(*slots_);
  return *slots_;
}

MemSize32 Cache::getFreeMemory() const {
  uint32_t remaining = cacheSize;
  for (const auto& slot : slots()) {
    if (slot->state == PointerState::free) continue;
    // Non-free sizes are subtracted, and if they add up past the cache size the answer is 0 rather
    // than a wrapped value; e.g. cache 1000 with slots of 300 ready, 200 free and 600 playing
    // leaves 100.
    if (slot->size > remaining) return 0;
    remaining -= slot->size;
  }
  return remaining;
}

Cache::Pointer::Ptr Cache::allocate(const std::shared_ptr<WaveformIR>& wave, MemSize32 size,
                                    const LockedWaves& lockedWaves, int32_t maxBranchCount,
                                    bool noSplit) {
  // Each branch gets an equal part of the free memory; a branch count of 0 or less counts as 1.
  const uint32_t share = getFreeMemory() / static_cast<uint32_t>(std::max(maxBranchCount, 1));
  if (noSplit || size < share) {
    return allocate(wave, size, lockedWaves, CacheType::wholeWave);
  }
  // Too large for its share: stream it through a double buffer.
  if (share == 0) fail(ErrorMessageT::cacheMemoryFull);
  const uint32_t half = cacheSize / 2;
  // One chunk more than whole shares, and at least enough chunks that each fits in half the cache;
  // e.g. cache 1000 all free, 2 branches, size 1200: share 500, chunks max(3, 2) = 3, buffer 400.
  const uint32_t chunks = std::max<uint32_t>(size / share + 1, half ? size / half : 0);
  const uint32_t buffer = chunks ? size / chunks : 0;
  if (buffer == 0) fail(ErrorMessageT::cacheMemoryFull);
  Pointer::Ptr p = allocate(wave, buffer, lockedWaves, CacheType::doubleBuffer);
  const uint32_t halfBuffer = p->size / 2;
  // Zero in the bits where the starts of the two halves differ. Continuing the example with a page
  // of 64 at start 0: the buffer rounds to 512, halfBuffer 256, toggleMask 0xFFFFFEFF, chunkCount
  // 1200 / 256 + 1 = 5.
  p->toggleMask = ~(p->start ^ (p->start + halfBuffer));
  p->chunkCount = halfBuffer ? size / halfBuffer + 1 : 1;
  return p;
}

Cache::Pointer::Ptr Cache::allocate(const std::shared_ptr<WaveformIR>& wave, MemSize32 size,
                                    const LockedWaves& lockedWaves, CacheType type) {
  const uint32_t page = static_cast<uint32_t>(pageSize);
  // Two pages for a double buffer, so that each half is a whole number of pages.
  const uint32_t granule = type == CacheType::doubleBuffer ? 2 * page : page;
  Pointer::Ptr p = getBestPosition(roundUp(size, granule), lockedWaves, false);
  p->state = PointerState::ready;
  p->wave = wave;
  memoryWrite(p);
  return p;
}

Cache::Pointer::Ptr Cache::getBestPosition(MemSize32 size, const LockedWaves& lockedWaves,
                                           bool searchGaps) {
  auto p = std::make_shared<Pointer>();
  p->size = size;
  if (fixed || slots().empty()) {
    p->start = 0;  // no check against the cache size: the slot starts the cache
    return p;
  }
  if (!searchGaps) {
    const Pointer& last = *slots().back();
    const uint32_t end = last.start + last.size;
    // First choice: directly behind the last slot, which is the highest since the list is ordered
    // by start.
    if (roomFrom(end, size)) {
      p->start = end;
      return p;
    }
    return getBestPosition(size, lockedWaves, true);
  }
  const MemSize32 choice = bestGap(size, lockedWaves);
  // The cache size is bestGap's mark for no fitting gap; the slot then goes behind the last
  // boundary slot, over any non-boundary slots there.
  if (choice != cacheSize) {
    p->start = choice;
    return p;
  }
  const MemSize32 lastEnd = endOfLastBoundary(lockedWaves);
  if (!roomFrom(lastEnd, size)) fail(ErrorMessageT::cacheMemoryFull);
  p->start = lastEnd;
  return p;
}

// Whether `size` bytes fit between `end` and the end of the cache. A slot
// list that already runs past the end has no room behind it (rather than a
// wrapped-around one).
bool Cache::roomFrom(uint32_t end, uint32_t size) const {
  return end <= cacheSize && cacheSize - end >= size;
}

bool Cache::isBoundary(const Pointer& slot, const LockedWaves& lockedWaves) const {
  // Free slots and slots whose wave maps to true in lockedWaves are no boundary: gaps may span
  // them and memoryWrite overwrites them.
  if (slot.state == PointerState::free) return false;
  auto locked = lockedWaves.find(waveName(slot));
  return locked == lockedWaves.end() || !locked->second;
}

// The start of the smallest gap between boundary slots that holds `size`
// bytes: the first exact fit wins, and of equal gaps the first. The cache
// size when there is none.
MemSize32 Cache::bestGap(MemSize32 size, const LockedWaves& lockedWaves) const {
  uint32_t prevEnd = 0;
  uint32_t best = cacheSize;
  uint32_t choice = cacheSize;
  for (const auto& slot : slots()) {
    if (!isBoundary(*slot, lockedWaves)) continue;
    // Example for size 150 with boundaries [0,100), [300,400), [450,600): gaps 0 at 0, 200 at 100
    // and 50 at 400, so 100 is chosen; space behind the last boundary is not looked at here.
    const uint32_t gap = slot->start - prevEnd;
    if (gap == size) return prevEnd;
    if (gap > size && gap < best) {
      best = gap;
      choice = prevEnd;
    }
    prevEnd = slot->start + slot->size;
  }
  return choice;
}

MemSize32 Cache::endOfLastBoundary(const LockedWaves& lockedWaves) const {
  for (auto it = slots().rbegin(); it != slots().rend(); ++it) {
    if (isBoundary(**it, lockedWaves)) return (*it)->start + (*it)->size;
  }
  return 0;
}

void Cache::memoryWrite(const Pointer::Ptr& p) {
  Slots& own = slotsToChange();
  // Every slot the new range overlaps is dropped, then the new one goes before the first slot
  // starting later, which keeps the list ordered by start.
  std::erase_if(own, [&](const Pointer::Ptr& s) { return overlaps(*s, *p); });
  auto after = std::find_if(own.begin(), own.end(),
                            [&](const Pointer::Ptr& s) { return s->start > p->start; });
  own.insert(after, p);
}

Cache::Slots::const_iterator Cache::findRange(const Pointer::Ptr& p) const {
  return std::find_if(slots().begin(), slots().end(),
                      [&](const Pointer::Ptr& s) { return sameRange(*s, *p); });
}

Cache::Slots::const_iterator Cache::findRangeAndWave(const Pointer::Ptr& p) const {
  return std::find_if(slots().begin(), slots().end(), [&](const Pointer::Ptr& s) {
    return sameRange(*s, *p) && waveName(*s) == waveName(*p);
  });
}

bool Cache::stillInMemory(const Pointer::Ptr& p) const {
  // Needs both the range and the wave name, so a range since taken over by another wave counts as
  // gone.
  return p && findRangeAndWave(p) != slots().end();
}

void Cache::reuse(const Pointer::Ptr& p) {
  if (!p) return;
  auto it = findRangeAndWave(p);
  if (it != slots().end()) (*it)->state = PointerState::ready;
}

void Cache::play(const Pointer::Ptr& p, PointerState state) {
  if (!p) fail(ErrorMessageT::playNullPointer);
  // The previous play is settled first; the slot is then found by range alone, and a range no
  // longer present changes nothing more.
  resetPlay();
  auto it = findRange(p);
  if (it == slots().end()) return;
  (*it)->state = state == PointerState::free ? PointerState::lastPlayed : PointerState::playing;
}

void Cache::resetPlay() {
  // Only the first slot in address order found lastPlayed or playing is changed: lastPlayed
  // becomes free, playing becomes ready.
  for (const auto& slot : slots()) {
    if (slot->state == PointerState::lastPlayed) {
      slot->state = PointerState::free;
      return;
    }
    if (slot->state == PointerState::playing) {
      slot->state = PointerState::ready;
      return;
    }
  }
}

void Cache::free(const Pointer::Ptr& p) {
  if (!p) fail(ErrorMessageT::freeNullPointer);
  auto it = findRange(p);
  if (it == slots().end()) fail(ErrorMessageT::freeModifiedPointer);
  // The index is taken before slotsToChange, which may replace the list by a copy and leave the
  // iterator pointing into the old one.
  const auto index = it - slots().begin();
  Slots& own = slotsToChange();
  own.erase(own.begin() + index);
}

void Cache::print(std::ostream& out) const {
  for (const auto& slot : slots()) {
    out << slot->str() << '\n';
  }
}

}  // namespace vexor
