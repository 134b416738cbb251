#include "foundation/RecycledAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vexor {
namespace {

// The list keeps no more than its bound; blocks beyond it go back to the heap.
TEST(RecycledBlocksTest, KeepsFreedBlocksUpToTheBound) {
  RecycledBlocks blocks(48);
  std::vector<void*> given;
  for (std::size_t i = 0; i <= RecycledBlocks::kKeptBlocks; ++i) given.push_back(blocks.take());
  for (void* block : given) blocks.give(block);
  std::vector<void*> taken;
  for (std::size_t i = 0; i < RecycledBlocks::kKeptBlocks; ++i) taken.push_back(blocks.take());
  // Last given, first taken; the one past the bound was not kept.
  EXPECT_TRUE(std::equal(taken.begin(), taken.end(), given.rbegin() + 1));
  for (void* block : taken) blocks.give(block);
}

}  // namespace
}  // namespace vexor
