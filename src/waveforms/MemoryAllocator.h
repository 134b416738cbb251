#pragma once
// The first-fit allocator of FIFO play mode. It hands out blocks of the 32-bit
// wave-memory address space from a start address up to the top, and keeps a
// line map of the wave memory, so that waves which stay resident claim the
// lines that hold their beginning and small waves pack into lines already
// claimed.

#include "waveforms/CacheLineMap.h"
#include "waveforms/MemoryBlockList.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace vexor {

struct DeviceConstants;

class MemoryAllocator {
 public:
  static constexpr uint32_t endAddress = 0xFFFFFFFF;

  MemoryAllocator(const DeviceConstants& deviceConstants, uint32_t startAddress);
  MemoryAllocator(const MemoryAllocator&) = delete;  // the block list measures through this
  MemoryAllocator& operator=(const MemoryAllocator&) = delete;

  // A block for a wave that may claim cache lines: a wave smaller than a
  // line first tries to pack into a line claimed before; otherwise, or when
  // that fails, it claims lines of its own where it can.
  MemoryBlock allocateCLAligned(uint32_t size);
  // A block on a line boundary whose first lines are none of `lines`; the
  // line map is not changed.
  MemoryBlock allocateReloadingCL(uint32_t size, const std::set<std::size_t>& lines);

  // The first valid block `finder` returns for a gap, offered in ascending
  // address order: with no block yet the whole range, otherwise the gaps
  // behind each block (the space before the first block is never offered
  // again). The block is recorded; an invalid result changes nothing. Gaps
  // whose measure `which` (GapMeasure) is below `minWidth` are not offered:
  // the finder must not be able to accept them.
  template <class Finder>
  MemoryBlock allocateFirstSuitableFreeBlock(Finder&& finder, std::size_t which = 0,
                                             uint64_t minWidth = 0) {
    if (blocks.empty()) {
      MemoryBlock block = finder(uint64_t{startAddress}, uint64_t{endAddress});
      if (block.valid) blocks.insertFirst(block);
      return block;
    }
    return blocks.insertIntoFirstGap(which, minWidth, finder);
  }

  // What each gap is measured by: the most a wave can take there when it
  // packs into a claimed line, when it starts on a line boundary, and when
  // it starts on a boundary of all the lines it may claim.
  enum GapMeasure : std::size_t { packingRoom = 0, lineAlignedRoom = 1, claimAlignedRoom = 2 };

  const MemoryBlockList& getBlocks() const { return blocks; }
  const CacheLineMap& getLineMap() const { return lineMap; }

 private:
  MemoryBlockList::Widths measureGap(uint64_t gapStart, uint64_t gapEnd) const;
  bool claimsCanSucceed(uint32_t size) const;
  MemoryBlock packIntoClaimedLine(uint64_t gapStart, uint64_t gapEnd, uint32_t size) const;
  MemoryBlock claimLines(uint64_t gapStart, uint64_t gapEnd, uint32_t size);
  MemoryBlock avoidLines(uint64_t gapStart, uint64_t gapEnd, uint32_t size,
                         const std::vector<bool>& lines) const;
  bool startsOnAnyOf(uint64_t address, uint64_t gapEnd, const std::vector<bool>& lines) const;

  const DeviceConstants& deviceConstants;
  uint32_t startAddress;
  CacheLineMap lineMap;
  MemoryBlockList blocks;  // ascending by start, never overlapping
};

}  // namespace vexor
