#include "foundation/StackGuard.h"

#include "foundation/SmallStackThread.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

namespace vexor {
namespace {

constexpr std::size_t stackBytes = std::size_t{512} << 10;

// Goes `levels` frames of a KiB and a little more deeper and reports what
// is left there. The KiB is taken with alloca, which stays on the thread's
// stack also where a sanitizer moves arrays to a stack of its own.
std::size_t remainingBelow(int levels) {
  auto* frame = static_cast<volatile char*>(__builtin_alloca(1024));
  frame[0] = static_cast<char>(levels);
  if (levels == 0) return StackGuard::remaining();
  const std::size_t below = remainingBelow(levels - 1);
  return below + static_cast<std::size_t>(frame[0] - frame[0]);
}

// On a thread with a small stack the room left is known, lies within the
// stack, and shrinks by what the frames in between take.
TEST(StackGuardTest, RoomShrinksWithTheFramesOfAThread) {
  std::size_t top = 0;
  std::size_t deeper = 0;
  test::runOnStack(stackBytes, [&] {
    top = StackGuard::remaining();
    deeper = remainingBelow(100);
  });
  EXPECT_LE(top, stackBytes);
  EXPECT_GT(top, stackBytes / 2);
  EXPECT_LT(deeper, top - 100 * 1024);
  EXPECT_GT(deeper, top - 200 * 1024);
}

TEST(StackGuardTest, ExhaustedBelowTheReserve) {
  bool withSmallReserve = true;
  bool withLargeReserve = false;
  test::runOnStack(stackBytes, [&] {
    withSmallReserve = StackGuard::exhausted(std::size_t{64} << 10);
    withLargeReserve = StackGuard::exhausted(stackBytes);
  });
  EXPECT_FALSE(withSmallReserve);
  EXPECT_TRUE(withLargeReserve);
  // The main thread's stack is known too.
  EXPECT_LT(StackGuard::remaining(), std::numeric_limits<std::size_t>::max());
  EXPECT_FALSE(StackGuard::exhausted());
}

}  // namespace
}  // namespace vexor
