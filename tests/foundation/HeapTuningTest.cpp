#include "foundation/HeapTuning.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vexor;

namespace {

std::uintptr_t heapEnd() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

// Whether the system gives large pages on request at all.
bool largePagesOnRequest() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(in, modes);
  return in && modes.find("[never]") == std::string::npos;
}

// Whether the mapping holding address is asked for large pages: its flags in
// /proc/self/smaps carry "hg".
bool askedForLargePages(std::uintptr_t address) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= address && address < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return (line + " ").find(" hg ") != std::string::npos;
    }
  }
  return false;
}

}  // namespace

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

// The free top a compile will use is there before it, asked for large pages,
// and so is what the heap grows by later, once the next compile starts.
TEST(HeapTuningTest, FreeTopAndLaterGrowthAskForLargePages) {
  if (!HeapTuning::keepFreedMemoryForReuse()) GTEST_SKIP() << "this allocator ignores the limits";
  EXPECT_GE(mallinfo2().keepcost, static_cast<std::size_t>(HeapTuning::kTopPad));
  if (!largePagesOnRequest()) GTEST_SKIP() << "this system gives no large pages";
  EXPECT_TRUE(askedForLargePages(heapEnd() - 1));

  // Blocks below the mapping limit, until one no longer fits the free top.
  const std::uintptr_t before = heapEnd();
  std::vector<void*> blocks;
  while (heapEnd() == before && blocks.size() < 8) {
    void* block = std::malloc(16u << 20);
    ASSERT_NE(block, nullptr);
    blocks.push_back(block);
  }
  ASSERT_GT(heapEnd(), before);
  HeapTuning::adviseLargePages();
  EXPECT_TRUE(askedForLargePages(heapEnd() - 1));
  for (void* block : blocks) std::free(block);
}
