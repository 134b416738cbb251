#pragma once
// Which lines of a core's wave memory hold the beginning of a wave. Plain
// placement marks the lines its waves start in; the FIFO allocator claims
// lines for the waves it may keep cached and packs small waves into lines
// already claimed.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexor {

class CacheLineMap {
 public:
  static constexpr uint32_t unusedCacheLine = 0xFFFFFFFF;

  // All lines free. Throws WavetableException for a zero memory or line
  // size.
  CacheLineMap(uint32_t memorySize, uint32_t lineSize, uint32_t linesPerWave);

  // Claims the lines under the first min(lineSize x linesPerWave, bytes)
  // bytes of a wave at `address`. Fails, changing nothing, when that part
  // would run past the end of the memory or a line is taken. True only when
  // at least one line was claimed (never for 0 bytes).
  bool claim(uint32_t address, uint64_t bytes);

  // The line that holds an address: the address space repeats the wave
  // memory, so (address mod memorySize) / lineSize.
  std::size_t lineOf(uint64_t address) const;
  // Whether the line of `address` was claimed by a wave that starts in the
  // same line-sized block of the address space.
  bool holdsBlockOf(uint64_t address) const;

  // The most free lines in a row, not counting a run that would wrap from
  // the last line to the first (a claim never does).
  std::size_t getLongestFreeRun() const { return longestFreeRun; }

  std::size_t lineCount() const { return lines.size(); }
  uint32_t getLineSize() const { return lineSize; }
  uint32_t getFreeLines() const { return freeLines; }

 private:
  uint32_t memorySize;
  uint32_t lineSize;
  uint32_t linesPerWave;
  std::vector<uint32_t> lines;
  uint32_t freeLines;
  std::size_t longestFreeRun;
};

}  // namespace vexor
