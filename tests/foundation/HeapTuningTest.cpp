#include "foundation/HeapTuning.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

using namespace vexor;

// A block the size of a large compile's instruction list, freed, stays in the
// process: the next compile finds it without faulting its pages in again.
TEST(HeapTuningTest, FreedBlocksStayInTheProcess) {
  if (!HeapTuning::keepFreedMemoryForReuse()) GTEST_SKIP() << "this allocator ignores the limits";
  constexpr std::size_t size = 24u << 20;
  void* block = std::malloc(size);
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, size);
  std::free(block);
  EXPECT_GE(mallinfo2().fordblks, size);
}
