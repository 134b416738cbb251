#include "waveforms/CacheLineMap.h"

#include "waveforms/WavetableException.h"

#include <gtest/gtest.h>

using namespace vexor;

namespace {

// The kaltor core's FIFO map: 256 lines of 4096 bytes, two lines per wave.
TEST(CacheLineMapTest, ClaimsTheLinesUnderAWavesBeginning) {
  CacheLineMap map(0x100000, 4096, 2);
  ASSERT_EQ(map.lineCount(), 256u);
  struct Row {
    uint32_t address;
    uint64_t bytes;
    bool claimed;
    uint32_t freeLinesAfter;
  };
  const Row rows[] = {
      {0x80000000, 1024, true, 255},   // one line
      {0x80000400, 64, false, 255},    // its line is taken
      {0x80102000, 8192, true, 253},   // two lines: 2 and 3 (the memory repeats)
      {0x80004000, 100000, true, 251}, // only the first two lines are claimed
      {0x800FF000, 8192, false, 251},  // would run past the end of the memory
      {0x800FF000, 4096, true, 250},
      {0x80010000, 0, false, 250},     // nothing to claim
  };
  for (const auto& row : rows) {
    EXPECT_EQ(map.claim(row.address, row.bytes), row.claimed) << std::hex << row.address;
    EXPECT_EQ(map.getFreeLines(), row.freeLinesAfter) << std::hex << row.address;
  }
  EXPECT_EQ(map.lineOf(0x80103000), 3u);
  EXPECT_TRUE(map.holdsBlockOf(0x80103FC0));  // claimed from that very block
  EXPECT_FALSE(map.holdsBlockOf(0x80003FC0)); // same line, another block
  EXPECT_FALSE(map.holdsBlockOf(0x80010000)); // free
}

TEST(CacheLineMapTest, RefusesAMemoryWithoutLines) {
  EXPECT_THROW(CacheLineMap(0, 4096, 2), WavetableException);
  EXPECT_THROW(CacheLineMap(0x100000, 0, 2), WavetableException);
}

}  // namespace
