#include "waveforms/MemoryAllocator.h"

#include "DeviceConstantsFixture.h"

#include <gtest/gtest.h>

using namespace vexor;
using vexor::testing::kaltor;

namespace {

constexpr uint32_t S = 0x80000000;  // the kaltor core's wave memory offset

MemoryBlock block(uint32_t start, uint32_t size, bool cached) {
  return {start, start + size, true, cached};
}

TEST(MemoryAllocatorTest, SmallWavesPackIntoALineClaimedBefore) {
  MemoryAllocator allocator(kaltor(), S);
  // Nothing claimed yet, so the first small wave claims its line.
  EXPECT_EQ(allocator.allocateCLAligned(1024), block(S, 1024, true));
  EXPECT_EQ(allocator.allocateCLAligned(512), block(S + 1024, 512, false));
  EXPECT_EQ(allocator.allocateCLAligned(3000), block(S + 4096, 3000, true));  // past the line
  EXPECT_EQ(allocator.getLineMap().getFreeLines(), 254u);
}

TEST(MemoryAllocatorTest, LargeWavesStartOnABoundaryOfTheirLines) {
  MemoryAllocator allocator(kaltor(), S + 4096);
  EXPECT_EQ(allocator.allocateCLAligned(8192), block(S + 8192, 8192, true));
  EXPECT_EQ(allocator.allocateCLAligned(4160), block(S + 16384, 4160, true));
  EXPECT_EQ(allocator.getLineMap().getFreeLines(), 252u);
  // The space before the first block is never offered again: the small wave
  // packs behind the 4160 bytes, in the line they claimed.
  EXPECT_EQ(allocator.allocateCLAligned(64), block(S + 20544, 64, false));
  EXPECT_EQ(allocator.getBlocks().front().start, S + 8192);
}

TEST(MemoryAllocatorTest, WithNoFreeLineWavesArePlacedUncached) {
  MemoryAllocator allocator(kaltor(), S);
  for (uint32_t i = 0; i < 128; ++i) {
    ASSERT_TRUE(allocator.allocateCLAligned(8192).cached);
  }
  EXPECT_EQ(allocator.getLineMap().getFreeLines(), 0u);
  EXPECT_EQ(allocator.allocateCLAligned(6400), block(S + 0x100000, 6400, false));
}

TEST(MemoryAllocatorTest, ReloadingWavesAvoidTheGivenLines) {
  MemoryAllocator allocator(kaltor(), S);
  EXPECT_EQ(allocator.allocateReloadingCL(8192, {0, 1, 3}), block(S + 0x4000, 8192, false));
  EXPECT_EQ(allocator.allocateReloadingCL(100, {}), block(S + 0x6000, 100, false));
  EXPECT_EQ(allocator.getLineMap().getFreeLines(), 256u);  // the map is not changed

  // With every even line excluded no full pair of lines is free anywhere;
  // only at the top of the address space, where the gap end cuts the second
  // line off, does a wave start.
  std::set<std::size_t> even;
  for (std::size_t line = 0; line < 256; line += 2) even.insert(line);
  MemoryAllocator top(kaltor(), S);
  EXPECT_EQ(top.allocateReloadingCL(64, even), block(0xFFFFF000, 64, false));
  EXPECT_FALSE(top.allocateReloadingCL(4096, even).valid);
}

// Candidates are computed beyond 32 bits: near the top a rounded-up start
// must fail rather than wrap to a low address.
TEST(MemoryAllocatorTest, NothingIsPlacedPastTheTopOfTheAddressSpace) {
  MemoryAllocator allocator(kaltor(), 0xFFFFF000);
  EXPECT_FALSE(allocator.allocateCLAligned(8192).valid);
  EXPECT_EQ(allocator.allocateCLAligned(64), block(0xFFFFF000, 64, true));
  EXPECT_FALSE(allocator.allocateCLAligned(4032).valid);
  EXPECT_FALSE(allocator.allocateReloadingCL(4032, {}).valid);
  EXPECT_EQ(allocator.allocateCLAligned(4031), block(0xFFFFF040, 4031, false));
  EXPECT_EQ(allocator.getBlocks().size(), 2u);
}

}  // namespace

namespace {

// The placement rules taken literally: every gap offered, every candidate
// tried up to the end of its gap. The allocator must place every wave
// exactly where this does, however it shortens the search.
class LiteralAllocator {
 public:
  LiteralAllocator(const DeviceConstants& c, uint32_t start)
      : c(c), start(start), map(c.waveMemorySize, c.cacheLineSize, c.cacheLinesPerLoad[1]) {}

  MemoryBlock clAligned(uint32_t size) {
    if (size < c.cacheLineSize) {
      MemoryBlock packed = walk([&](uint64_t s, uint64_t e) { return pack(s, e, size); });
      if (packed.valid) return packed;
    }
    return walk([&](uint64_t s, uint64_t e) { return claim(s, e, size); });
  }

  MemoryBlock reloading(uint32_t size, const std::set<std::size_t>& lines) {
    return walk([&](uint64_t s, uint64_t e) { return avoid(s, e, size, lines); });
  }

  std::vector<MemoryBlock> blocks;
  const DeviceConstants& c;
  uint64_t start;
  CacheLineMap map;

 private:
  static uint64_t roundUp(uint64_t n, uint64_t step) { return (n + step - 1) / step * step; }

  template <class F>
  MemoryBlock walk(F finder) {
    if (blocks.empty()) {
      MemoryBlock b = finder(start, 0xFFFFFFFF);
      if (b.valid) blocks.push_back(b);
      return b;
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      uint64_t end = i + 1 < blocks.size() ? blocks[i + 1].start : 0xFFFFFFFF;
      MemoryBlock b = finder(blocks[i].end, end);
      if (b.valid) {
        blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(i + 1), b);
        return b;
      }
    }
    return {};
  }

  MemoryBlock pack(uint64_t s, uint64_t e, uint32_t size) const {
    uint64_t f = roundUp(s, c.fifoAllocationAlignment);
    uint64_t lineEnd = (f / c.cacheLineSize + 1) * c.cacheLineSize;
    if (f + size > std::min(e, lineEnd) || !map.holdsBlockOf(f)) return {};
    return block(static_cast<uint32_t>(f), size, false);
  }

  MemoryBlock claim(uint64_t s, uint64_t e, uint32_t size) {
    uint64_t step = size > c.cacheLineSize ? uint64_t{c.cacheLineSize} * c.cacheLinesPerLoad[1]
                                           : c.cacheLineSize;
    for (uint64_t f = roundUp(s, step); f < e; f += c.cacheLineSize) {
      if (e - f < size) return {};
      if (map.getFreeLines() == 0) return block(static_cast<uint32_t>(f), size, false);
      if (map.claim(static_cast<uint32_t>(f), size)) return block(static_cast<uint32_t>(f), size, true);
    }
    return {};
  }

  MemoryBlock avoid(uint64_t s, uint64_t e, uint32_t size, const std::set<std::size_t>& lines) const {
    for (uint64_t h = roundUp(s, c.cacheLineSize); h < e; h += c.cacheLineSize) {
      if (e - h < size) return {};
      bool free = true;
      for (uint32_t k = 0; k < c.cacheLinesPerLoad[1] && h + k * c.cacheLineSize < e; ++k) {
        free = free && lines.count(map.lineOf(h + k * c.cacheLineSize)) == 0;
      }
      if (free) return block(static_cast<uint32_t>(h), size, false);
    }
    return {};
  }
};

TEST(MemoryAllocatorTest, PlacesLikeTheLiteralRules) {
  const uint32_t sizes[] = {64, 640, 2048, 4032, 4096, 4160, 8192, 12288, 24576, 100};
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    uint32_t state = seed;
    auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    const uint32_t start = 0xF0000000 + (seed % 3) * 4160;
    MemoryAllocator allocator(kaltor(), start);
    LiteralAllocator literal(kaltor(), start);
    for (int op = 0; op < 400; ++op) {
      uint32_t size = sizes[next() % 10];
      MemoryBlock placed = allocator.allocateCLAligned(size);
      MemoryBlock expected = literal.clAligned(size);
      if (next() % 5 == 0 || !expected.valid) {
        std::set<std::size_t> lines;
        for (uint32_t k = next() % 200; k > 0; --k) lines.insert(next() % 256);
        placed = allocator.allocateReloadingCL(size, lines);
        expected = literal.reloading(size, lines);
      }
      ASSERT_EQ(placed, expected) << "seed " << seed << " op " << op << " size " << size;
    }
    EXPECT_EQ(allocator.getBlocks().size(), literal.blocks.size());
    EXPECT_EQ(allocator.getBlocks().back(), literal.blocks.back());
    EXPECT_EQ(allocator.getLineMap().getFreeLines(), literal.map.getFreeLines());
  }
}

}  // namespace
