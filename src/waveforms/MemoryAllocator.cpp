#include "waveforms/MemoryAllocator.h"

#include "device/DeviceConstants.h"

#include <algorithm>
#include <vector>

namespace vexor {

// Gap bounds and candidates are 64-bit: a candidate rounded up past the top
// of the 32-bit address space must fail, not wrap to a low address.
namespace {

uint64_t roundUp(uint64_t n, uint64_t step) {
  if (step != 0 && (step & (step - 1)) == 0) return (n + step - 1) & ~(step - 1);
  return step == 0 ? n : (n + step - 1) / step * step;
}

MemoryBlock blockAt(uint64_t start, uint32_t size, bool cached) {
  return {static_cast<uint32_t>(start), static_cast<uint32_t>(start + size), true, cached};
}

// The room from an aligned start to the gap end; none when the start is not
// inside the gap.
uint64_t alignedRoom(uint64_t gapStart, uint64_t gapEnd, uint64_t step) {
  uint64_t start = roundUp(gapStart, step);
  return start < gapEnd ? gapEnd - start : 0;
}

}  // namespace

MemoryAllocator::MemoryAllocator(const DeviceConstants& deviceConstants, uint32_t startAddress)
    : deviceConstants(deviceConstants),
      startAddress(startAddress),
      lineMap(deviceConstants.waveMemorySize, deviceConstants.cacheLineSize,
              deviceConstants.cacheLinesPerLoad[1]),
      blocks(endAddress, [this](uint64_t start, uint64_t end) { return measureGap(start, end); }) {}

// Each measure is the most a finder can accept in the gap, so a gap whose
// measure is below a wave's size is passed without changing any result.
// The packing room depends on the line map, but a gap never needs measuring
// again when lines are claimed: lines are claimed only under the block being
// placed, and no other block can start inside a line before it is claimed
// (blocks start on line boundaries or pack into claimed lines), so the only
// gaps that start there are the two beside the new block, which are
// measured when it is inserted.
MemoryBlockList::Widths MemoryAllocator::measureGap(uint64_t gapStart, uint64_t gapEnd) const {
  uint64_t lineSize = deviceConstants.cacheLineSize;
  uint64_t packStart = roundUp(gapStart, deviceConstants.fifoAllocationAlignment);
  uint64_t packEnd = std::min(gapEnd, (packStart / lineSize + 1) * lineSize);
  uint64_t packing = packStart < packEnd && lineMap.holdsBlockOf(packStart) ? packEnd - packStart : 0;
  return {packing, alignedRoom(gapStart, gapEnd, lineSize),
          alignedRoom(gapStart, gapEnd, lineSize * deviceConstants.cacheLinesPerLoad[1])};
}

MemoryBlock MemoryAllocator::allocateCLAligned(uint32_t size) {
  uint64_t lineSize = deviceConstants.cacheLineSize;
  if (size < lineSize) {
    MemoryBlock packed = allocateFirstSuitableFreeBlock(
        [&](uint64_t start, uint64_t end) { return packIntoClaimedLine(start, end, size); },
        packingRoom, size);
    if (packed.valid) return packed;
  }
  if (!claimsCanSucceed(size)) {
    return {};
  }
  return allocateFirstSuitableFreeBlock(
      [&](uint64_t start, uint64_t end) { return claimLines(start, end, size); },
      size > lineSize ? claimAlignedRoom : lineAlignedRoom, size);
}

// While lines are free, the claiming finder accepts only a claim; when no run
// of free lines is long enough for this wave anywhere, every gap would fail.
bool MemoryAllocator::claimsCanSucceed(uint32_t size) const {
  if (lineMap.getFreeLines() == 0 || size == 0) return true;
  uint64_t lineSize = deviceConstants.cacheLineSize;
  uint64_t resident = std::min<uint64_t>(lineSize * deviceConstants.cacheLinesPerLoad[1], size);
  return resident != 0 && lineMap.getLongestFreeRun() >= (resident + lineSize - 1) / lineSize;
}

MemoryBlock MemoryAllocator::allocateReloadingCL(uint32_t size,
                                                 const std::set<std::size_t>& lines) {
  // One flag per line: the search may test thousands of candidates.
  std::vector<bool> excluded(lineMap.lineCount(), false);
  for (std::size_t line : lines) {
    if (line < excluded.size()) excluded[line] = true;  // others match no address
  }
  return allocateFirstSuitableFreeBlock(
      [&](uint64_t start, uint64_t end) { return avoidLines(start, end, size, excluded); },
      lineAlignedRoom, size);
}

// Only the first aligned position of the gap is tried: it must lie in a
// line that a block of this very address range claimed, and the wave must
// end inside that line and the gap.
MemoryBlock MemoryAllocator::packIntoClaimedLine(uint64_t gapStart, uint64_t gapEnd,
                                                 uint32_t size) const {
  uint64_t lineSize = deviceConstants.cacheLineSize;
  uint64_t start = roundUp(gapStart, deviceConstants.fifoAllocationAlignment);
  uint64_t lineEnd = (start / lineSize + 1) * lineSize;
  if (start + size > std::min(gapEnd, lineEnd) || !lineMap.holdsBlockOf(start)) {
    return {};
  }
  return blockAt(start, size, false);
}

// A wave larger than a line starts on a boundary of all the lines it may
// claim; later candidates move one line on. With no line left to claim the
// first candidate that fits is taken, uncached.
MemoryBlock MemoryAllocator::claimLines(uint64_t gapStart, uint64_t gapEnd, uint32_t size) {
  uint64_t lineSize = deviceConstants.cacheLineSize;
  uint64_t step = size > lineSize ? lineSize * deviceConstants.cacheLinesPerLoad[1] : lineSize;
  std::size_t failedClaims = 0;
  for (uint64_t start = roundUp(gapStart, step); start < gapEnd; start += lineSize) {
    if (gapEnd - start < size) return {};
    uint32_t freeLines = lineMap.getFreeLines();
    if (freeLines == 0 || size == 0) return blockAt(start, size, freeLines != 0);
    if (lineMap.claim(static_cast<uint32_t>(start), size)) return blockAt(start, size, true);
    // A claim depends only on where the candidate falls in the wave memory
    // (the map does not change while claims fail), so once every line has
    // failed in a row, so does every candidate after it.
    if (++failedClaims >= lineMap.lineCount()) return {};
  }
  return {};
}

// A line boundary whose first lines are none of `lines`.
MemoryBlock MemoryAllocator::avoidLines(uint64_t gapStart, uint64_t gapEnd, uint32_t size,
                                        const std::vector<bool>& lines) const {
  uint64_t lineSize = deviceConstants.cacheLineSize;
  uint32_t linesPerWave = deviceConstants.cacheLinesPerLoad[1];
  uint64_t tested = uint64_t{linesPerWave > 0 ? linesPerWave - 1 : 0} * lineSize;
  std::size_t failed = 0;
  uint64_t start = roundUp(gapStart, lineSize);
  while (start < gapEnd) {
    if (gapEnd - start < size) return {};
    if (!startsOnAnyOf(start, gapEnd, lines)) return blockAt(start, size, false);
    uint64_t next = start + lineSize;
    // Candidates whose lines all lie below the gap end fail alike at the
    // same place in the wave memory, so after a full round of failures only
    // those whose lines the gap end cuts short can still differ.
    if (++failed >= lineMap.lineCount() && gapEnd > tested && gapEnd - tested > next) {
      next += roundUp(gapEnd - tested - next, lineSize);
    }
    start = next;
  }
  return {};
}

// Whether any of the first lines of a wave at `address` (those below the gap
// end) is one of `lines`.
bool MemoryAllocator::startsOnAnyOf(uint64_t address, uint64_t gapEnd,
                                    const std::vector<bool>& lines) const {
  uint32_t linesPerWave = deviceConstants.cacheLinesPerLoad[1];
  uint64_t lineSize = deviceConstants.cacheLineSize;
  for (uint32_t k = 0; k < linesPerWave; ++k) {
    uint64_t line = address + k * lineSize;
    if (line >= gapEnd) break;
    if (lines[lineMap.lineOf(line)]) return true;
  }
  return false;
}

}  // namespace vexor
