#include "frontend/ChildList.h"

#include "frontend/Expression.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace vexor;

namespace {

using Node = std::shared_ptr<Expression>;

std::vector<Node> numbered(int count) {
  std::vector<Node> nodes;
  for (int i = 0; i < count; ++i) {
    nodes.push_back(std::make_shared<Expression>());
    nodes.back()->line = i;
  }
  return nodes;
}

void expectLines(const ChildList& list, int count) {
  ASSERT_EQ(list.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) EXPECT_EQ(list[i]->line, i) << i;
}

// Below, at and past the inline capacity: the order and the ownership of
// every child survive growth, moves and copies, whether in the node or on
// the heap.
TEST(ChildListTest, KeepsChildrenAcrossGrowthMovesAndCopies) {
  for (int count : {0, 3, 4, 5, 40}) {
    SCOPED_TRACE(count);
    std::vector<Node> nodes = numbered(count);
    ChildList list;
    for (const Node& node : nodes) list.push_back(node);
    expectLines(list, count);

    ChildList copy(list);
    expectLines(copy, count);
    for (const Node& node : nodes) EXPECT_EQ(node.use_count(), 3);

    ChildList moved(std::move(list));
    EXPECT_TRUE(list.empty());
    expectLines(moved, count);
    list = std::move(moved);
    expectLines(list, count);
    copy = list;
    expectLines(copy, count);

    copy.clear();
    list.truncate(2);
    for (int i = 0; i < count; ++i) EXPECT_EQ(nodes[i].use_count(), i < 2 ? 2 : 1) << i;
  }
}

TEST(ChildListTest, EmptyEntriesAppendAndBounds) {
  std::vector<Node> nodes = numbered(6);
  ChildList list{nodes[0], nullptr};
  list.emplace_back();
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1], nullptr);
  EXPECT_EQ(list[2], nullptr);
  EXPECT_THROW(list.at(3), std::out_of_range);

  ChildList head{nodes[1], nodes[2], nodes[3], nodes[4], nodes[5]};
  list.append(head.begin() + 1, head.end());
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list.at(6)->line, 5);
  EXPECT_EQ(nodes[5].use_count(), 3);
  // Counts are 32 bits wide: more room than that is refused, not truncated.
  EXPECT_THROW(list.reserve(std::size_t{1} << 32), std::length_error);
  EXPECT_EQ(list.size(), 7u);
}

// Links put inside a new list own nothing, keep their order and empty
// entries, and move with the list when it grows past its inside room.
TEST(ChildListTest, LinksInsideANewList) {
  std::vector<Node> nodes = numbered(5);
  Expression* const expected[] = {nodes[0].get(), nodes[1].get(), nullptr, nodes[3].get()};
  static_assert(std::size(expected) == ChildList::kInlineCapacity);
  for (std::size_t count : {0, 2, 4}) {
    SCOPED_TRACE(count);
    ChildList list;
    if (count == 0) list.linkInside({});
    if (count == 2) list.linkInside({expected[0], expected[1]});
    if (count == 4) list.linkInside({expected[0], expected[1], expected[2], expected[3]});
    ASSERT_EQ(list.size(), count);
    EXPECT_FALSE(list.onHeap());
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(list[i].get(), expected[i]) << i;
      EXPECT_EQ(list[i].use_count(), 0) << i;
    }
    list.pushLink(nodes[4].get());
    list.pushLink(nodes[4].get());
    EXPECT_EQ(list.onHeap(), count + 2 > ChildList::kInlineCapacity);
    ASSERT_EQ(list.size(), count + 2);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(list[i].get(), expected[i]) << i;
    EXPECT_EQ(list.back().get(), nodes[4].get());
    EXPECT_EQ(nodes[0].use_count(), 1);
  }
}

}  // namespace
