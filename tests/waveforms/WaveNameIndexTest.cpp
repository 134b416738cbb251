#include "waveforms/WaveNameIndex.h"

#include <gtest/gtest.h>

#include <string>

using namespace vexor;

namespace {

std::string nameOf(int i) { return "__w" + std::to_string(i) + "_1_" + std::to_string(i); }

}  // namespace

// Up to a few names the index compares them all, beyond it hashes them: the
// answers must not change as it grows, and a name keeps its first position.
TEST(WaveNameIndexTest, FindsEveryNameAcrossTheGrowth) {
  WaveNameIndex index;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(index.emplace(nameOf(i), static_cast<std::size_t>(i)));
    EXPECT_FALSE(index.emplace(nameOf(i), 1000));
    for (int j = 0; j <= i; ++j) ASSERT_EQ(index.find(nameOf(j)), static_cast<std::size_t>(j)) << i;
    EXPECT_EQ(index.find(nameOf(i + 1)), WaveNameIndex::none);
    EXPECT_EQ(index.size(), static_cast<std::size_t>(i + 1));
  }
  EXPECT_FALSE(index.contains(""));
}

// A renamed wave's former name leads nowhere until it is given again, then
// to the new position; erasing an unknown name changes nothing.
TEST(WaveNameIndexTest, ErasedNamesCanBeGivenAgain) {
  for (int count : {3, 40}) {  // compared, and hashed
    WaveNameIndex index;
    for (int i = 0; i < count; ++i) index.emplace(nameOf(i), static_cast<std::size_t>(i));
    index.erase(nameOf(1));
    index.erase("unknown");
    EXPECT_FALSE(index.contains(nameOf(1)));
    EXPECT_EQ(index.size(), static_cast<std::size_t>(count - 1));
    EXPECT_TRUE(index.emplace(nameOf(1), 77));
    EXPECT_EQ(index.find(nameOf(1)), 77u);
    EXPECT_EQ(index.find(nameOf(2)), 2u);
  }
}

// Equal when the same names lead to the same positions, whatever the order
// and the erased names behind them.
TEST(WaveNameIndexTest, ComparesWhatTheNamesLeadTo) {
  WaveNameIndex a;
  WaveNameIndex b;
  a.emplace("x", 0);
  a.emplace("y", 1);
  b.emplace("gone", 5);
  b.emplace("y", 1);
  b.emplace("x", 0);
  EXPECT_FALSE(a == b);
  b.erase("gone");
  EXPECT_TRUE(a == b);
  b.erase("x");
  b.emplace("x", 2);
  EXPECT_FALSE(a == b);
}
