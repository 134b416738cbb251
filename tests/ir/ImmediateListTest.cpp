#include "ir/ImmediateList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vexor {
namespace {

std::vector<std::string> texts(const ImmediateList& list) {
  std::vector<std::string> result;
  for (const Immediate& i : list) result.push_back(toString(i));
  return result;
}

// Up to one element lives in place, more move to the heap; either way copies
// are deep (label texts included), moves leave the source empty, and the
// order and kinds stay.
TEST(ImmediateListTest, HoldsAnyCountInPlaceOrOnTheHeap) {
  for (std::size_t count : {0u, 1u, 2u, 3u, 9u}) {
    ImmediateList list;
    std::vector<Immediate> expected;
    for (std::size_t i = 0; i < count; ++i) {
      Immediate item = i % 3 == 0   ? Immediate(static_cast<int>(i) - 5)
                       : i % 3 == 1 ? Immediate(static_cast<unsigned>(i))
                                    : Immediate("label" + std::to_string(i));
      expected.push_back(item);
      list.push_back(std::move(item));
    }
    ASSERT_EQ(list.size(), count);
    EXPECT_EQ(list.empty(), count == 0);
    EXPECT_EQ(list, expected);

    ImmediateList copy(list);
    EXPECT_EQ(copy, list);
    ImmediateList assigned{Immediate(1), Immediate(2), Immediate(3)};
    assigned = list;
    EXPECT_EQ(assigned, expected);

    ImmediateList moved(std::move(copy));
    EXPECT_EQ(moved, expected);
    EXPECT_TRUE(copy.empty());  // NOLINT: the moved-from state is specified
    ImmediateList moveAssigned{Immediate(7)};
    moveAssigned = std::move(moved);
    EXPECT_EQ(moveAssigned, expected);
    EXPECT_TRUE(moved.empty());  // NOLINT
    // A moved-from list forgot its elements without freeing them: it is
    // usable again and frees only what it takes from now on.
    moved.push_back(Immediate("again"));
    moved.push_back(Immediate(2));
    EXPECT_EQ(moved, (std::vector<Immediate>{Immediate("again"), Immediate(2)}));

    if (count > 0) {
      EXPECT_EQ(list.at(0), expected.front());
    }
    EXPECT_THROW(static_cast<void>(list.at(count)), std::out_of_range);
  }
}

// Appending an element of the list itself while the list grows must copy it
// before the elements move.
TEST(ImmediateListTest, AppendingItsOwnElementWhileGrowing) {
  ImmediateList list{Immediate("first label, longer than any short text")};
  for (int i = 0; i < 5; ++i) list.push_back(list[0]);
  EXPECT_EQ(list.size(), 6u);
  for (const Immediate& item : list) EXPECT_EQ(item.label(), "first label, longer than any short text");

  ImmediateList numbers{Immediate(4)};
  numbers.emplace_back(numbers.back());
  numbers.emplace_back(numbers[1]);
  EXPECT_EQ(texts(numbers), (std::vector<std::string>{"4", "4", "4"}));
  numbers.clear();
  EXPECT_TRUE(numbers.empty());
  numbers.push_back(Immediate(8u));
  EXPECT_EQ(texts(numbers), std::vector<std::string>{"8"});
}

TEST(ImmediateListTest, EqualityNeedsSameKindsAndOrder) {
  EXPECT_EQ(ImmediateList({Immediate(1), Immediate(2u)}), ImmediateList({Immediate(1), Immediate(2u)}));
  EXPECT_FALSE(ImmediateList({Immediate(1), Immediate(2u)}) == ImmediateList({Immediate(1), Immediate(2)}));
  EXPECT_FALSE(ImmediateList({Immediate(1)}) == ImmediateList({Immediate(1), Immediate(1)}));
  EXPECT_EQ(ImmediateList(), std::vector<Immediate>{});
}

}  // namespace
}  // namespace vexor
