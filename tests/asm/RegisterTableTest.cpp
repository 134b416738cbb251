#include "asm/RegisterTable.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vexor::optimize {
namespace {

// Registers up to the limit a list of the length could use grow the flat
// part; a stray far one is held aside. Either way, values read back, unset
// ones read empty, and a visit sees every register once in ascending order.
TEST(RegisterTableTest, FlatAndFarRegistersReadBackAndVisitInOrder) {
  const int counted = std::exchange(CompileCounters::regNumber, 3);
  RegisterTable<int> table(10, -1);  // flat up to 4 * 10 + 1024
  CompileCounters::regNumber = counted;
  table[2000000000] = 7;             // far beyond: held aside, not allocated up to it
  table[1063] = 5;                   // the last flat one
  table[2] = 4;
  table[1064] = 6;                   // the first one beyond
  EXPECT_EQ(table.get(2), 4);
  EXPECT_EQ(table.get(1063), 5);
  EXPECT_EQ(table.get(1064), 6);
  EXPECT_EQ(table.get(2000000000), 7);
  EXPECT_EQ(table.get(3), -1);
  EXPECT_EQ(table.get(1500), -1);

  std::vector<std::pair<int, int>> set;
  table.forEach([&set](int reg, int& value) {
    if (value >= 0) set.emplace_back(reg, value++);
  });
  EXPECT_EQ(set, (std::vector<std::pair<int, int>>{{2, 4}, {1063, 5}, {1064, 6}, {2000000000, 7}}));
  EXPECT_EQ(table.get(1064), 7);  // the visit may change the values
}

// A counter far above what the list could use (moved on by a list read back
// from text) makes no table of its size: the flat part stays within the
// bound, and the numbers above it still read back.
TEST(RegisterTableTest, CounterFarAboveTheListKeepsTheTableBounded) {
  const int counted = std::exchange(CompileCounters::regNumber, 2000000000);
  RegisterTable<long> table(10, -1);
  CompileCounters::regNumber = counted;
  table[5] = 1;
  table[1500000000] = 2;
  EXPECT_EQ(table.get(5), 1);
  EXPECT_EQ(table.get(1500000000), 2);
  EXPECT_EQ(table.get(1499999999), -1);
}

}  // namespace
}  // namespace vexor::optimize
