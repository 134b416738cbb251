#include "ir/NumberedTable.h"

#include <gtest/gtest.h>

#include <limits>

namespace vexor {
namespace {

// Numbers below the bound and far above it (as a list read from text may
// name them) keep their values apart; unset ones and negative ones read empty.
TEST(NumberedTableTest, FlatAndSpilledNumbersHoldTheirValues) {
  NumberedTable<int> table(4, -1);
  const int big = std::numeric_limits<int>::max();
  table[0] = 10;
  table[3] = 13;
  table[4] = 14;
  table[big] = 99;
  table[3] += 100;
  EXPECT_EQ(table.get(0), 10);
  EXPECT_EQ(table.get(3), 113);
  EXPECT_EQ(table.get(4), 14);
  EXPECT_EQ(table.get(big), 99);
  for (int unset : {1, 2, 5, 1000, big - 1, -1}) {
    SCOPED_TRACE(unset);
    EXPECT_EQ(table.get(unset), -1);
  }
  NumberedTable<int> allSpilled(0, 7);
  allSpilled[2] = 3;
  EXPECT_EQ(allSpilled.get(2), 3);
  EXPECT_EQ(allSpilled.get(1), 7);
}

}  // namespace
}  // namespace vexor
