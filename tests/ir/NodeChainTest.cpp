#include "ir/NodeChain.h"

#include <gtest/gtest.h>

#include <cstdint>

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
  EXPECT_FALSE(chain);
  chain.append(NodeChain());
  EXPECT_FALSE(chain.head());
  EXPECT_EQ(chain.last(), nullptr);

  auto first = chainOf(2);
  auto second = chainOf(3);
  chain.append(first);
  chain.append(NodeChain());
  chain.append(second);
  chain.append(chainOf(1));
  EXPECT_EQ(chain.head(), first);
  EXPECT_EQ(first->next->next, second);
  EXPECT_EQ(lengthOf(chain.head()), 6);
  EXPECT_EQ(chain.last()->next, nullptr);
}

// A chain given up is moved in without a share kept by its holder; the head
// taken out leaves the chain empty, ready for a new one.
TEST(NodeChainTest, MovesGivenChainsInAndTheHeadOut) {
  NodeChain chain;
  NodeChain first(chainOf(2));
  NodeChain second(chainOf(1));
  Node* const secondNode = second.head().get();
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

// Chains handed up through the levels of a nest: each level attaches the
// chain of the level below behind a node of its own. The ends come with the
// chains, so the nodes passed looking for them do not grow with the depth,
// where a walk from each first node would pass every node below each level.
TEST(NodeChainTest, HandingAChainUpPassesNoNodeAgain) {
  auto passedFor = [](int depth) {
    const std::uint64_t before = NodeChain::passedNodes();
    NodeChain handedUp(chainOf(1000));
    for (int level = 0; level < depth; ++level) {
      NodeChain own(chainOf(1));
      own.append(std::move(handedUp));
      handedUp = std::move(own);
    }
    NodeChain top;
    top.append(std::move(handedUp));
    top.append(chainOf(1));
    EXPECT_EQ(lengthOf(top.head()), 1000 + depth + 1);
    return NodeChain::passedNodes() - before;
  };
  EXPECT_EQ(passedFor(10), passedFor(1000));
}

// A chain shared by two holders, one of which attached more: the other
// still attaches behind the real end.
TEST(NodeChainTest, ASharedChainFindsTheEndAnotherHolderMoved) {
  NodeChain one(chainOf(2));
  NodeChain other = one;
  one.append(chainOf(3));
  other.append(chainOf(1));
  EXPECT_EQ(one.head(), other.head());
  EXPECT_EQ(lengthOf(other.head()), 6);
  EXPECT_EQ(one.last(), other.last());
}

}  // namespace
}  // namespace vexor
