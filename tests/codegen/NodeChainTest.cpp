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

// A chain given up is moved in without a share kept by its holder; the head
// taken out leaves the builder empty, ready for a new chain.
TEST(NodeChainTest, MovesGivenChainsInAndTheHeadOut) {
  NodeChain chain;
  auto first = chainOf(2);
  auto second = chainOf(1);
  Node* const secondNode = second.get();
  chain.append(std::move(first));
  chain.append(std::move(second));
  EXPECT_FALSE(first);   // NOLINT(bugprone-use-after-move): the point of the test
  EXPECT_FALSE(second);  // NOLINT(bugprone-use-after-move)
  std::shared_ptr<Node> head = chain.takeHead();
  EXPECT_EQ(head.use_count(), 1);
  EXPECT_EQ(head->next->next.get(), secondNode);
  EXPECT_EQ(head->next->next.use_count(), 1);
  EXPECT_FALSE(chain.head());

  auto again = chainOf(1);
  chain.append(again);
  EXPECT_EQ(chain.head(), again);
  EXPECT_EQ(lengthOf(head), 3);
}

}  // namespace
}  // namespace vexor
