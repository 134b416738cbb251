/*
 * Keeps, for each line of a wave memory, the line-aligned address of the wave block that claimed
 * it, or unusedCacheLine while free. claim checks every line under a wave's resident part before
 * it writes any, then updates the free count and rescans for the longest free run; lineOf and
 * holdsBlockOf read the map back.
 */
#include "waveforms/CacheLineMap.h"

#include "foundation/Exception.h"
#include "waveforms/WavetableException.h"

#include <algorithm>

namespace vexor {

CacheLineMap::CacheLineMap(uint32_t memorySize, uint32_t lineSize, uint32_t linesPerWave)
    : memorySize(memorySize), lineSize(lineSize), linesPerWave(linesPerWave) {
  if (memorySize == 0 || lineSize == 0) {
    VX_THROW(WavetableException("wave memory without cache lines"));
  }
  // Integer division drops a partial last line: a 1000-byte memory in 256-byte lines gives 3
  // lines.
  lines.assign(memorySize / lineSize, unusedCacheLine);
  freeLines = static_cast<uint32_t>(lines.size());
  longestFreeRun = lines.size();
}

bool CacheLineMap::claim(uint32_t address, uint64_t bytes) {
  uint64_t resident = std::min<uint64_t>(uint64_t{lineSize} * linesPerWave, bytes);
  uint64_t offset = address % memorySize;
  if (resident == 0 || offset + resident > memorySize) {
    return false;
  }
  std::size_t first = offset / lineSize;
  std::size_t last = (offset + resident - 1) / lineSize;
  if (last >= lines.size()) {
    return false;  // the tail of a memory that is not a whole number of lines
  }
  for (std::size_t line = first; line <= last; ++line) {
    if (lines[line] != unusedCacheLine) return false;
  }
  // Lines record the wave's block address; near the top of the address space
  // the 32-bit value wraps like the addresses do.
  uint32_t block = address / lineSize * lineSize;
  for (std::size_t line = first; line <= last; ++line) {
    lines[line] = block + static_cast<uint32_t>((line - first) * lineSize);
  }
  auto claimed = static_cast<uint32_t>(last - first + 1);
  // min keeps the count from wrapping below zero.
  freeLines -= std::min(freeLines, claimed);
  longestFreeRun = 0;
  std::size_t run = 0;
  for (uint32_t entry : lines) {
    run = entry == unusedCacheLine ? run + 1 : 0;
    longestFreeRun = std::max(longestFreeRun, run);
  }
  return true;
}

std::size_t CacheLineMap::lineOf(uint64_t address) const {
  return address % memorySize / lineSize;
}

bool CacheLineMap::holdsBlockOf(uint64_t address) const {
  std::size_t line = lineOf(address);
  return line < lines.size() && lines[line] == address / lineSize * lineSize;
}

}  // namespace vexor
