#include "eval/ResourcesStore.h"

#include "eval/Resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vexor {
namespace {

// A freed block serves the next record of its size class only; blocks are
// aligned as the heap aligns; blocks above the carved limit, and enough
// small ones to fill several slabs, are all distinct and usable.
TEST(ResourcesStoreTest, FreedBlocksServeTheirSizeClass) {
  auto share = ResourcesStore::Share::ofNewStore();
  void* small = share->take(40);
  void* other = share->take(40);
  EXPECT_NE(small, other);
  share->give(small, 40);
  void* larger = share->take(200);
  EXPECT_NE(larger, small);
  EXPECT_EQ(share->take(33), small);  // 33 and 40 bytes round to one class

  void* huge = share->take(ResourcesStore::kLargestCarved + 1);
  share->give(huge, ResourcesStore::kLargestCarved + 1);

  std::vector<void*> blocks;
  for (int i = 0; i < 200; ++i) {
    blocks.push_back(share->take(ResourcesStore::kLargestCarved));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks.back()) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
  }
  EXPECT_GT(share->slabCount(), 1u);
  for (void* block : blocks) share->give(block, ResourcesStore::kLargestCarved);
  const std::size_t slabs = share->slabCount();
  for (int i = 0; i < 200; ++i) share->take(ResourcesStore::kLargestCarved);
  EXPECT_EQ(share->slabCount(), slabs);  // all from the freed blocks
}

// Arrays up to the carved size come from the store, larger ones and those
// of an allocator without a store from the heap; each goes back where it
// came from.
TEST(ResourcesStoreTest, AllocatorCarvesOnlySmallArraysFromItsStore) {
  auto share = ResourcesStore::Share::ofNewStore();
  ResourcesStoreAllocator<std::uint64_t> carving(share);
  constexpr std::size_t largestCarved = ResourcesStore::kLargestCarved / sizeof(std::uint64_t);
  std::uint64_t* small = carving.allocate(largestCarved);
  EXPECT_EQ(share->slabCount(), 1u);
  std::uint64_t* large = carving.allocate(largestCarved + 1);
  large[largestCarved] = 1;
  EXPECT_EQ(share->slabCount(), 1u);
  carving.deallocate(large, largestCarved + 1);
  carving.deallocate(small, largestCarved);
  EXPECT_EQ(carving.allocate(largestCarved), small);  // the freed block serves again

  ResourcesStoreAllocator<std::uint64_t> heapOnly;
  std::vector<std::uint64_t, ResourcesStoreAllocator<std::uint64_t>> list(heapOnly);
  list.assign(100, 7);
  EXPECT_EQ(list.back(), 7u);
}

// The store lives while a record made from it does, be the scope that made
// the store gone: a sub-scope outlives its parent tree.
TEST(ResourcesStoreTest, RecordsKeepTheirStore) {
  std::shared_ptr<Resources> survivor;
  {
    auto top = std::make_shared<Resources>("top", std::weak_ptr<Resources>());
    auto middle = top->createSubScope("middle");
    survivor = middle->createSubScope("inner");
    survivor->addVar("v", VarSubType::eNONE);
  }
  EXPECT_EQ(survivor->name(), "top:middle:inner");
  EXPECT_EQ(survivor->parent.get(), nullptr);
  auto child = survivor->createSubScope("child");
  EXPECT_EQ(child->name(), "top:middle:inner:child");
  EXPECT_NE(child->getVariable("v"), nullptr);
}

}  // namespace
}  // namespace vexor
