#include "planner/NodeTable.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace vexor {
namespace {

std::shared_ptr<Node> nodeNumbered(int32_t number) {
  auto node = std::make_shared<Node>(Node::NodeType::play, 0, 1);
  node->nodeId = number;
  return node;
}

// Numbers counting up are held flat, and references stay valid while the
// table grows.
TEST(NodeTableTest, DenseNumbersGrowTheFlatPartAndKeepReferences) {
  NodeTable<int> table;
  std::vector<std::shared_ptr<Node>> nodes;
  for (int32_t i = 0; i < 5000; ++i) nodes.push_back(nodeNumbered(i));
  int& first = table[nodes[0]];
  first = 7;
  for (std::size_t i = 1; i < nodes.size(); ++i) table[nodes[i]] = static_cast<int>(i);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(table.size(), 5000u);
  EXPECT_EQ(table.flatSize(), 5000u);
  EXPECT_EQ(*table.find(nodes[4999].get()), 4999);
  EXPECT_EQ(table.find(nodeNumbered(3).get()), nullptr);  // same number, another node
}

// Numbers that are negative, far beyond those held, or taken by another node
// go to the map; so does an empty pointer. Every node keeps its own value,
// also one kept in the map before the flat part grew over its number.
TEST(NodeTableTest, StrayNumbersAndSharedNumbersKeepTheirOwnValues) {
  NodeTable<int> table;
  const auto negative = nodeNumbered(-5);
  const auto huge = nodeNumbered(std::numeric_limits<int32_t>::max());
  const auto early = nodeNumbered(2000);  // beyond the flat part while it is small
  const auto a = nodeNumbered(3);
  const auto b = nodeNumbered(3);
  table[negative] = 1;
  table[huge] = 2;
  table[early] = 3;
  table[a] = 4;
  table[b] = 5;
  table[nullptr] = 6;
  EXPECT_LT(table.flatSize(), 1100u);
  // The flat part grows past 2000, its slot left empty.
  for (int32_t i = 0; i < 2100; ++i) {
    if (i != 2000) table[nodeNumbered(i)];
  }
  ASSERT_GT(table.flatSize(), 2000u);
  table[early] += 10;
  const std::pair<std::shared_ptr<Node>, int> expected[] = {
      {negative, 1}, {huge, 2}, {early, 13}, {a, 4}, {b, 5}, {nullptr, 6}};
  for (const auto& [node, value] : expected) {
    ASSERT_NE(table.find(node.get()), nullptr);
    EXPECT_EQ(*table.find(node.get()), value);
  }
  EXPECT_EQ(table.size(), 6u + 2099u);
}

// A later compilation on the thread numbers its nodes from far above 0: with
// its first number given, they are held flat all the same, and a number
// below it still keeps its value in the map.
TEST(NodeTableTest, FlatPartStartsAtTheFirstNumber) {
  NodeTable<int> table;
  const int32_t first = 1'000'000'000;
  table.setFirstNumber(first);
  const auto below = nodeNumbered(first - 1);
  table[below] = -1;
  std::vector<std::shared_ptr<Node>> nodes;
  for (int32_t i = 0; i < 3000; ++i) {
    nodes.push_back(nodeNumbered(first + i));
    table[nodes.back()] = i;
  }
  EXPECT_GE(table.flatSize(), 3000u);
  EXPECT_LT(table.flatSize(), 3300u);
  EXPECT_EQ(*table.find(nodes[2999].get()), 2999);
  EXPECT_EQ(*table.find(below.get()), -1);
  table.setFirstNumber(0);  // ignored once the table holds nodes
  EXPECT_EQ(*table.find(nodes[0].get()), 0);
}

// Numbers known to be given to nodes are held flat from the first value on,
// however far apart the values held are; beyond them the usual bound holds.
TEST(NodeTableTest, NumberedNodesAreHeldFlat) {
  NodeTable<int> table;
  table.setFirstNumber(100);
  table.setNumbered(100 + 50'000);
  const auto last = nodeNumbered(100 + 49'999);
  const auto afterLast = nodeNumbered(100 + 50'000);  // a node made afterwards
  const auto far = nodeNumbered(100 + 50'000 + 300'000);
  table[last] = 1;
  table[afterLast] = 2;
  table[far] = 3;
  EXPECT_EQ(table.flatSize(), 50'001u);
  EXPECT_EQ(*table.find(last.get()), 1);
  EXPECT_EQ(*table.find(afterLast.get()), 2);
  EXPECT_EQ(*table.find(far.get()), 3);
  EXPECT_EQ(table.find(nodeNumbered(100 + 7).get()), nullptr);  // flat, never given a value
  table.setNumbered(0);  // below the first number: nothing is known
  EXPECT_EQ(*table.find(last.get()), 1);
}

// The table owns its nodes: a node dropped by everyone else stays alive.
TEST(NodeTableTest, HoldsItsNodes) {
  NodeTable<int> table;
  auto node = nodeNumbered(0);
  const std::weak_ptr<Node> watch = node;
  table[node] = 1;
  node.reset();
  EXPECT_FALSE(watch.expired());
}

}  // namespace
}  // namespace vexor
