/*
 * Tests RangeMaximum, built here from ascending positions and their values. over(from, to) returns
 * the largest value at a position within the inclusive stretch, or -1 when no position falls
 * inside.
 */
#include "asm/RangeMaximum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace vexor {
namespace {

TEST(RangeMaximumTest, StretchesWithoutValuedPositionsGiveMinusOne) {
  EXPECT_EQ(RangeMaximum({}, {}).over(0, 100), -1);
  const RangeMaximum max({3, 7}, {5, 2});
  struct Case {
    int from, to, expected;
  };
  // Bounds are inclusive: 3..3 gives 5, and 0..9 holds both positions, giving max(5, 2) = 5. The
  // reversed stretch 5..4 holds nothing and gives -1.
  const Case cases[] = {{0, 2, -1}, {4, 6, -1}, {8, 9, -1}, {3, 3, 5}, {7, 7, 2},
                        {0, 9, 5},  {4, 7, 2},  {5, 4, -1}};
  for (const Case& c : cases) EXPECT_EQ(max.over(c.from, c.to), c.expected) << c.from << ".." << c.to;
}

// Every stretch of a random sparse set agrees with a walk over it.
TEST(RangeMaximumTest, AgreesWithAWalkOverEveryStretch) {
  // The fixed seed keeps the run repeatable; about a third of 0..59 gets a value.
  std::mt19937 random(7);
  std::vector<int> positions;
  std::vector<int> values;
  for (int p = 0; p < 60; ++p) {
    if (random() % 3 != 0) continue;
    positions.push_back(p);
    values.push_back(static_cast<int>(random() % 100));
  }
  const RangeMaximum max(positions, values);
  // Stretches start at -1 and end at 61, reaching past both ends of the positions.
  for (int from = -1; from <= 61; ++from) {
    for (int to = from; to <= 61; ++to) {
      int expected = -1;
      for (std::size_t i = 0; i < positions.size(); ++i) {
        if (positions[i] >= from && positions[i] <= to) expected = std::max(expected, values[i]);
      }
      // ASSERT stops at the first mismatch rather than reporting thousands.
      ASSERT_EQ(max.over(from, to), expected) << from << ".." << to;
    }
  }
}

}  // namespace
}  // namespace vexor
