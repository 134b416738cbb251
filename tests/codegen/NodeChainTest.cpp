#include "codegen/NodeChain.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

std::shared_ptr<Node> chainOf(int length) {
  std::shared_ptr<Node> head;
  for (int i = 0; i < length; ++i) {
    auto node = std::make_shared<Node>(Node::NodeType::play, i, 1);
    node->next = head;
    head = node;
  }
  return head;
}

int lengthOf(std::shared_ptr<Node> n) {
  int length = 0;
  for (; n; n = n->next) ++length;
  return length;
}

TEST(NodeChainTest, AttachesEachChainBehindTheLastNode) {
  NodeChain chain;
  EXPECT_FALSE(chain.head());
  chain.append(nullptr);
  EXPECT_FALSE(chain.head());

  auto first = chainOf(2);
  auto second = chainOf(3);
  chain.append(first);
  chain.append(nullptr);
  chain.append(second);
  chain.append(chainOf(1));
  EXPECT_EQ(chain.head(), first);
  EXPECT_EQ(first->next->next, second);
  EXPECT_EQ(lengthOf(chain.head()), 6);
}

}  // namespace
}  // namespace vexor
