#include "frontend/BlockPool.h"
#include "frontend/PoolAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace vexor;

namespace {

// Sizes no other code pools, so the counts below are this test's own.
using Pool = BlockPool<72>;
using OtherPool = BlockPool<104>;

std::vector<void*> takeBlocks(std::size_t count) {
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < count; ++i) blocks.push_back(Pool::take());
  return blocks;
}

void giveBack(const std::vector<void*>& blocks) {
  for (void* block : blocks) Pool::give(block);
}

// Every block is distinct, aligned for any object and writable over its
// whole size (the sanitizer build checks the bounds); a block given back is
// the next one taken.
TEST(BlockPoolTest, BlocksAreDistinctAlignedAndReused) {
  std::vector<void*> blocks = takeBlocks(3 * Pool::kSlabBlocks / 2);
  std::set<void*> distinct(blocks.begin(), blocks.end());
  EXPECT_EQ(distinct.size(), blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[i]) % alignof(std::max_align_t), 0u);
    std::memset(blocks[i], static_cast<int>(i & 0xFF), 72);
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
    EXPECT_TRUE(std::all_of(bytes, bytes + 72, [&](unsigned char b) { return b == (i & 0xFF); }));
  }
  Pool::give(blocks.back());
  EXPECT_EQ(Pool::take(), blocks.back());
  giveBack(blocks);
}

// Blocks freed on a thread that then ends serve the next thread that runs
// dry: running the same work on fresh threads carves no further slabs.
TEST(BlockPoolTest, FinishedThreadsHandTheirBlocksOn) {
  auto work = [] { giveBack(takeBlocks(2 * Pool::kSlabBlocks)); };
  std::thread(work).join();
  const std::size_t slabs = Pool::slabCount();
  for (int i = 0; i < 4; ++i) std::thread(work).join();
  EXPECT_EQ(Pool::slabCount(), slabs);
}

// A block taken on one thread may be given back on another, which then
// owns it.
TEST(BlockPoolTest, BlocksMayBeFreedOnAnotherThread) {
  std::vector<void*> blocks = takeBlocks(100);
  std::thread([&] {
    giveBack(blocks);
    std::vector<void*> again = takeBlocks(100);
    EXPECT_EQ(std::set<void*>(again.begin(), again.end()), std::set<void*>(blocks.begin(), blocks.end()));
    giveBack(again);
  }).join();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int round = 0; round < 50; ++round) {
        std::vector<void*> mine;
        for (int i = 0; i < 40; ++i) mine.push_back(OtherPool::take());
        for (void* block : mine) OtherPool::give(block);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

// The allocator pools single objects and takes arrays from the heap; under
// a memory checker it pools nothing.
TEST(BlockPoolTest, AllocatorPoolsSingleObjectsOnly) {
  struct Item {
    char bytes[72];
  };
  PoolAllocator<Item> allocator;
  Item* one = allocator.allocate(1);
  allocator.deallocate(one, 1);
  void* next = Pool::take();
  EXPECT_EQ(next == one, kPooledAllocation);
  Pool::give(next);
  Item* many = allocator.allocate(3);
  std::memset(many, 0, 3 * sizeof(Item));
  allocator.deallocate(many, 3);
  auto shared = std::allocate_shared<Item>(allocator);
  EXPECT_NE(shared, nullptr);
}

}  // namespace
