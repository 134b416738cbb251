#pragma once
// The blocks of the FIFO allocator in ascending address order. Every
// allocation asks for the first gap behind a block that can take the wave,
// so with thousands of waves most of the time would go into passing gaps
// that cannot. The owner measures each gap in a few ways (for example the
// room left behind an aligned start), the blocks are kept in chunks that
// know the largest of each measure, and a search passes every gap, and
// every chunk, whose measure is below what the wave needs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vexor {

// One allocated range, and the result of an allocation attempt.
struct MemoryBlock {
  uint32_t start = 0;
  uint32_t end = 0;  // first address behind the block
  bool valid = false;
  bool cached = false;  // the block claimed lines of the line map

  bool operator==(const MemoryBlock&) const = default;
};

class MemoryBlockList {
 public:
  static constexpr std::size_t measureCount = 3;
  using Widths = std::array<uint64_t, measureCount>;
  using Measure = std::function<Widths(uint64_t gapStart, uint64_t gapEnd)>;

  // Gaps behind the last block reach up to `endAddress`.
  MemoryBlockList(uint32_t endAddress, Measure measure);

  bool empty() const { return chunks.empty(); }
  std::size_t size() const;
  const MemoryBlock& front() const { return chunks.front().blocks.front(); }
  const MemoryBlock& back() const { return chunks.back().blocks.back(); }
  // The first block of an empty list.
  void insertFirst(const MemoryBlock& block);

  // Offers the gaps behind the blocks, in ascending order, to
  // `finder(gapStart, gapEnd)`, leaving out those whose measure `which` is
  // below `minWidth`. The first valid block the finder returns is inserted
  // behind the block whose gap it came from and returned; otherwise an
  // invalid block.
  template <class Finder>
  MemoryBlock insertIntoFirstGap(std::size_t which, uint64_t minWidth, Finder&& finder) {
    for (std::size_t c = 0; c < chunks.size(); ++c) {
      if (chunks[c].widest[which] < minWidth) continue;
      bool wideEnough = false;
      for (std::size_t i = 0; i < chunks[c].blocks.size(); ++i) {
        if (chunks[c].gaps[i][which] < minWidth) continue;
        wideEnough = true;
        MemoryBlock block = finder(uint64_t{chunks[c].blocks[i].end}, startBehind(c, i));
        if (block.valid) {
          insertAt(c, i + 1, block);
          return block;
        }
      }
      // The chunk's bound was above all its gaps: made exact now that it
      // was passed in full, it is not scanned again for this width.
      if (!wideEnough) updateWidest(c);
    }
    return {};
  }

 private:
  struct Chunk {
    std::vector<MemoryBlock> blocks;
    std::vector<Widths> gaps;  // the measures of the gap behind each block
    // At least the largest of each measure over the gaps: raised when a gap
    // is measured, made exact only when the chunk is split or a search
    // passes all of it in vain. A placed block narrows the gap it came from,
    // but a bound a little too high costs only one scan of the chunk, while
    // finding the largest again at every placement costs a pass over it.
    Widths widest{};
  };

  // The start of whatever follows block i of chunk c: the next block, or the
  // end of the address range.
  uint64_t startBehind(std::size_t c, std::size_t i) const {
    if (i + 1 < chunks[c].blocks.size()) return chunks[c].blocks[i + 1].start;
    return c + 1 < chunks.size() ? chunks[c + 1].blocks.front().start : endAddress;
  }
  void insertAt(std::size_t c, std::size_t position, const MemoryBlock& block);
  void splitIfLarge(std::size_t c);
  // Measures the gap and raises the chunk's bound to it.
  void measureGap(std::size_t c, std::size_t i);
  // Sets the chunk's bound to the exact largest measures.
  void updateWidest(std::size_t c);

  uint32_t endAddress;
  Measure measure;
  std::vector<Chunk> chunks;  // none empty
};

}  // namespace vexor
