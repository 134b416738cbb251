#include "eval/ResourcesPool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <thread>
#include <vector>

namespace vexor {
namespace {

// A size of its own, so that no scope record shares the list under test.
struct Record {
  char bytes[136];
};
using Blocks = ResourcesBlocks<sizeof(Record)>;

TEST(ResourcesPoolTest, FreedBlocksAreHandedOutAgainUpToTheCap) {
  ResourcesPool<Record> pool;
  Record* first = pool.allocate(1);
  pool.deallocate(first, 1);
  Record* again = pool.allocate(1);
  EXPECT_EQ(again, first);
  // Arrays are not pooled.
  Record* array = pool.allocate(3);
  pool.deallocate(array, 3);
  pool.deallocate(again, 1);

  // Once the list holds `kept` blocks, a freed one goes back to the heap.
  std::vector<Record*> records;
  for (std::size_t i = 0; i <= Blocks::kept; ++i) records.push_back(pool.allocate(1));
  for (std::size_t i = 0; i < Blocks::kept; ++i) pool.deallocate(records[i], 1);
  Record extra;
  EXPECT_FALSE(Blocks::keep(&extra));
  pool.deallocate(records.back(), 1);
  for (std::size_t i = 0; i < Blocks::kept; ++i) {
    void* block = Blocks::take();
    ASSERT_NE(block, nullptr);
    ::operator delete(block);
  }
  EXPECT_EQ(Blocks::take(), nullptr);
}

// Each thread has its own list; a thread's kept blocks are freed when it
// ends (the leak checker of the sanitizer build would see them otherwise).
TEST(ResourcesPoolTest, ListsArePerThread) {
  ResourcesPool<Record> pool;
  Record* mine = pool.allocate(1);
  pool.deallocate(mine, 1);
  std::thread other([] {
    ResourcesPool<Record> pool;
    EXPECT_EQ(Blocks::take(), nullptr);
    pool.deallocate(pool.allocate(1), 1);
  });
  other.join();
  EXPECT_EQ(Blocks::take(), mine);
  ::operator delete(mine);
}

}  // namespace
}  // namespace vexor
