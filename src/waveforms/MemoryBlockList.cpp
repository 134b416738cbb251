#include "waveforms/MemoryBlockList.h"

#include <algorithm>
#include <iterator>

namespace vexor {

namespace {

// A chunk that grows past twice this size is split in two: small enough to
// scan and measure quickly, large enough that few chunks need passing.
constexpr std::size_t chunkSize = 16;

template <class T>
void insertAtIndex(std::vector<T>& items, std::size_t index, const T& item) {
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), item);
}

}  // namespace

MemoryBlockList::MemoryBlockList(uint32_t endAddress, Measure measure)
    : endAddress(endAddress), measure(std::move(measure)) {}

std::size_t MemoryBlockList::size() const {
  std::size_t count = 0;
  for (const auto& chunk : chunks) count += chunk.blocks.size();
  return count;
}

void MemoryBlockList::insertFirst(const MemoryBlock& block) {
  chunks.push_back(Chunk{{block}, {Widths{}}, Widths{}});
  measureGap(0, 0);
}

// The gap the block came from belongs to the block before it, in the same
// chunk (position is never 0), so only this chunk's gaps change.
void MemoryBlockList::insertAt(std::size_t c, std::size_t position, const MemoryBlock& block) {
  insertAtIndex(chunks[c].blocks, position, block);
  insertAtIndex(chunks[c].gaps, position, Widths{});
  measureGap(c, position - 1);
  measureGap(c, position);
  splitIfLarge(c);
}

void MemoryBlockList::splitIfLarge(std::size_t c) {
  if (chunks[c].blocks.size() <= 2 * chunkSize) return;
  Chunk upper;
  auto& lower = chunks[c];
  upper.blocks.assign(lower.blocks.begin() + chunkSize, lower.blocks.end());
  upper.gaps.assign(lower.gaps.begin() + chunkSize, lower.gaps.end());
  lower.blocks.resize(chunkSize);
  lower.gaps.resize(chunkSize);
  chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(c + 1), std::move(upper));
  updateWidest(c);
  updateWidest(c + 1);
}

void MemoryBlockList::measureGap(std::size_t c, std::size_t i) {
  Chunk& chunk = chunks[c];
  chunk.gaps[i] = measure(chunk.blocks[i].end, startBehind(c, i));
  for (std::size_t k = 0; k < measureCount; ++k) {
    chunk.widest[k] = std::max(chunk.widest[k], chunk.gaps[i][k]);
  }
}

void MemoryBlockList::updateWidest(std::size_t c) {
  Widths widest{};
  for (const auto& gap : chunks[c].gaps) {
    for (std::size_t k = 0; k < measureCount; ++k) widest[k] = std::max(widest[k], gap[k]);
  }
  chunks[c].widest = widest;
}

}  // namespace vexor
