#include "waveforms/ReuseIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vexor;

namespace {

std::vector<std::size_t> positionsOf(const ReuseIndex& index, const std::string& key,
                                     std::size_t stopAt = ReuseIndex::none) {
  std::vector<std::size_t> seen;
  index.forEach(key, [&](std::size_t position) {
    seen.push_back(position);
    return position != stopAt;
  });
  return seen;
}

}  // namespace

// Keys interleaved over thousands of positions: each key gives its own
// positions in the order they were added, and the walk stops when told.
TEST(ReuseIndexTest, GivesEachKeysPositionsInOrder) {
  ReuseIndex index;
  std::vector<std::vector<std::size_t>> expected(7);
  for (std::size_t position = 0; position < 3000; ++position) {
    const std::size_t key = (position * position) % 7;
    index.add("key" + std::to_string(key), position);
    expected[key].push_back(position);
  }
  for (std::size_t key = 0; key < expected.size(); ++key) {
    const std::string name = "key" + std::to_string(key);
    if (expected[key].empty()) {
      EXPECT_TRUE(positionsOf(index, name).empty());
      continue;
    }
    EXPECT_EQ(positionsOf(index, name), expected[key]) << key;
    EXPECT_EQ(positionsOf(index, name, expected[key].front()).size(), 1u);
  }
  EXPECT_TRUE(positionsOf(index, "unknown").empty());
  EXPECT_TRUE(positionsOf(ReuseIndex(), "key0").empty());
}

// Two keys of one hash share their walk: it gives the positions of both, in
// ascending order, and the caller tells them apart by comparing its call.
TEST(ReuseIndexTest, KeysOfOneHashShareAnAscendingWalk) {
  const std::string first = "key39858";
  const std::string second = "key70008";
  ASSERT_EQ(NameIndex::hashOf(first), NameIndex::hashOf(second));
  ReuseIndex index;
  index.add(first, 0);
  index.add("key1", 1);
  index.add(second, 2);
  index.add(first, 3);
  const std::vector<std::size_t> both{0, 2, 3};
  EXPECT_EQ(positionsOf(index, first), both);
  EXPECT_EQ(positionsOf(index, second), both);
  EXPECT_EQ(positionsOf(index, "key1"), std::vector<std::size_t>{1});
}
