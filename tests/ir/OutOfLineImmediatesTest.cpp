#include "ir/OutOfLineImmediates.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vexor {
namespace {

std::vector<std::string> texts(const OutOfLineImmediates& list) {
  std::vector<std::string> result;
  for (const Immediate& i : list) result.push_back(toString(i));
  return result;
}

// However it is made, an empty list reads as one with no elements; a
// filled one keeps order and kinds, and a copy is deep.
TEST(OutOfLineImmediatesTest, MadeEmptyOrFilled) {
  const std::vector<Immediate> none;
  for (const OutOfLineImmediates& empty : {OutOfLineImmediates(), OutOfLineImmediates({}), OutOfLineImmediates(none)}) {
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.begin(), empty.end());
    EXPECT_EQ(empty, OutOfLineImmediates());
  }

  OutOfLineImmediates list;
  list.push_back(Immediate(1));
  list.push_back(Immediate(2u));
  list.push_back(Immediate("name"));
  EXPECT_EQ(texts(list), (std::vector<std::string>{"1", "2", "name"}));
  EXPECT_EQ(list, OutOfLineImmediates({Immediate(1), Immediate(2u), Immediate("name")}));
  EXPECT_FALSE(list == OutOfLineImmediates({Immediate(1), Immediate(2), Immediate("name")}));
  EXPECT_EQ(list[2].label(), "name");

  OutOfLineImmediates copy(list);
  copy.push_back(Immediate(7));
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(copy.size(), 4u);
  copy = list;
  EXPECT_EQ(copy, list);
  copy = std::vector<Immediate>{Immediate(9)};
  EXPECT_EQ(texts(copy), std::vector<std::string>{"9"});
  copy = {};
  EXPECT_TRUE(copy.empty());
}

// A move hands the elements over and leaves the source empty and usable.
TEST(OutOfLineImmediatesTest, MovesLeaveTheSourceEmpty) {
  OutOfLineImmediates list{Immediate(3), Immediate(4)};
  OutOfLineImmediates moved(std::move(list));
  EXPECT_EQ(texts(moved), (std::vector<std::string>{"3", "4"}));
  EXPECT_TRUE(list.empty());  // NOLINT: the moved-from state is specified
  list.push_back(Immediate(5));
  EXPECT_EQ(texts(list), std::vector<std::string>{"5"});
  list = std::move(moved);
  EXPECT_EQ(texts(list), (std::vector<std::string>{"3", "4"}));
  EXPECT_TRUE(moved.empty());  // NOLINT
}

}  // namespace
}  // namespace vexor
