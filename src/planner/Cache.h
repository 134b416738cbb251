#pragma once
// The planner's model of an AWG core's wave cache: which byte ranges hold
// which wave and what each range is doing. It only decides positions and
// states; no instruction comes from here. A slot record is shared by the
// cache that lists it, by every scope copy of that cache and by the planner
// state of the load that owns it, so a state change made through one is seen
// by all.

#include "foundation/AddressImpl.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexor {

class WaveformIR;

class Cache {
 public:
  // Wave-memory bytes and positions; all arithmetic on them is unsigned
  // 32-bit.
  using MemSize32 = AddressImpl<uint32_t>;
  // Waves inside a lock region: their slots are no boundary for the gap
  // search. Names absent from the map count as false.
  using LockedWaves = std::unordered_map<std::string, bool>;

  enum class PointerState : uint32_t { ready = 0, lastPlayed = 1, playing = 2, free = 3 };
  // A slot holding the whole wave (page granule) or a double buffer through
  // which the wave is streamed (granule of two pages).
  enum class CacheType : int32_t { wholeWave = 0, doubleBuffer = 1 };

  struct Pointer {
    using Ptr = std::shared_ptr<Pointer>;

    // "<start> - <last byte> -> <state>".
    std::string str() const;

    MemSize32 start = 0;
    MemSize32 size = 0;
    // Double buffer only: exclusive-nor of either half's start with it gives
    // the other half's start.
    MemSize32 toggleMask = 0;
    // Double buffer only: the chunks the wave is streamed in.
    MemSize32 chunkCount = 1;
    std::shared_ptr<WaveformIR> wave;
    PointerState state = PointerState::free;
  };

  Cache(MemSize32 cacheSize, int32_t pageSize, bool fixed);

  MemSize32 getSize() const { return cacheSize; }
  int32_t getPageSize() const { return pageSize; }
  // The cache size less every slot that is not free; 0 once the slots take
  // more than the cache.
  MemSize32 getFreeMemory() const;
  // A copy for a branch alternative or loop body: its own slot list over the
  // same slot records. The list itself is copied only when one of the two
  // first adds or removes a slot, so bodies that allocate nothing cost
  // nothing; the scope is a value, so it takes no allocation of its own.
  Cache getScope() const { return *this; }

  // A slot for `size` bytes of `wave`. Unless `noSplit`, a wave that takes at
  // least its branch's share of the free memory is streamed through a double
  // buffer. Throws CacheException "cache memory full" when nothing fits.
  Pointer::Ptr allocate(const std::shared_ptr<WaveformIR>& wave, MemSize32 size,
                        const LockedWaves& lockedWaves, int32_t maxBranchCount, bool noSplit);
  // A ready slot of `size` bytes rounded up to the type's granule.
  Pointer::Ptr allocate(const std::shared_ptr<WaveformIR>& wave, MemSize32 size,
                        const LockedWaves& lockedWaves, CacheType type);
  // A new slot record placed for `size` bytes: behind the last slot when
  // there is room, else in the smallest fitting gap (the first exact fit
  // wins), else behind the last boundary slot.
  Pointer::Ptr getBestPosition(MemSize32 size, const LockedWaves& lockedWaves, bool searchGaps);
  // Lists `p` in start order, dropping every slot it overlaps.
  void memoryWrite(const Pointer::Ptr& p);

  // Whether a slot, in any state, has p's range and a wave of p's wave's name.
  bool stillInMemory(const Pointer::Ptr& p) const;
  // Makes the slot with p's range and wave name ready again.
  void reuse(const Pointer::Ptr& p);
  // Retires the previous play and marks the slot with p's range last played
  // (state free) or playing (any other state).
  void play(const Pointer::Ptr& p, PointerState state);
  // Retires the previous play only.
  void resetPlay();
  // Drops the slot with p's range.
  void free(const Pointer::Ptr& p);

  // Each slot's str() on its own line of `out`.
  void print(std::ostream& out) const;

  // "ready", "last played", "playing", "free"; "INVALID STATE" otherwise.
  static std::string stateText(PointerState state);

 private:
  using Slots = std::vector<Pointer::Ptr>;

  const Slots& slots() const { return *slots_; }
  Slots& slotsToChange();
  Slots::const_iterator findRange(const Pointer::Ptr& p) const;
  Slots::const_iterator findRangeAndWave(const Pointer::Ptr& p) const;
  bool isBoundary(const Pointer& slot, const LockedWaves& lockedWaves) const;
  MemSize32 bestGap(MemSize32 size, const LockedWaves& lockedWaves) const;
  MemSize32 endOfLastBoundary(const LockedWaves& lockedWaves) const;
  bool roomFrom(uint32_t end, uint32_t size) const;

  MemSize32 cacheSize;
  int32_t pageSize;
  bool fixed;
  // By start, ascending; no two overlap after memoryWrite. Shared with scope
  // copies until one of them changes the list.
  std::shared_ptr<Slots> slots_;
};

}  // namespace vexor
