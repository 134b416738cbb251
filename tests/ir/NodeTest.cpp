#include "ir/Node.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

namespace vexor {
namespace {

using NT = Node::NodeType;
using NodePtr = std::shared_ptr<Node>;

NodePtr mk(NT type, int asmId = 0) { return std::make_shared<Node>(type, asmId, 2); }

// Links b behind a through `next`.
void chain(const NodePtr& a, const NodePtr& b) {
  a->next = b;
  b->parent = a;
}

void body(const NodePtr& loop, const NodePtr& first) {
  loop->loop = first;
  first->parent = loop;
}

void alternative(const NodePtr& branch, const NodePtr& first) {
  branch->branches.push_back(first);
  if (first) first->parent = branch;
}

TEST(NodeTest, NumbersRiseOnTheirThreadAndStartAtZeroOnANewOne) {
  const int32_t before = Node::idCounter_;
  auto a = mk(NT::play);
  auto b = mk(NT::play);
  auto copy = std::make_shared<Node>(99, 1, std::vector<std::optional<std::string>>{}, -1, NT::load,
                                     PlayConfig{}, PlayConfig{}, AsmRegister(-1), 0,
                                     AsmRegister(-1), -1, nullptr,
                                     std::vector<std::shared_ptr<Node>>{}, nullptr,
                                     std::weak_ptr<Node>{}, -1, 0, false, false, 0);
  EXPECT_EQ(a->nodeId, before);
  EXPECT_EQ(b->nodeId, before + 1);
  EXPECT_EQ(copy->nodeId, 99);
  EXPECT_EQ(Node::idCounter_, before + 2);  // the field-wise constructor draws no number

  int32_t otherThreadId = -1;
  std::thread([&] { otherThreadId = mk(NT::play)->nodeId; }).join();
  EXPECT_EQ(otherThreadId, 0);
}

TEST(NodeTest, ConstructorDefaults) {
  Node n(NT::table, 12, 3);
  EXPECT_EQ(n.asmId, 12);
  EXPECT_EQ(n.wavesPerDev.size(), 3u);
  EXPECT_FALSE(n.wavesPerDev[0].has_value());
  EXPECT_EQ(n.deviceIndex, -1);
  EXPECT_EQ(n.config.channelMask, 0xFFFFFFFFu);
  EXPECT_EQ(n.currentCwvf.channelMask, 0xFFFFFFFFu);
  EXPECT_FALSE(n.indexOffsetReg.isValid());
  EXPECT_FALSE(n.lengthReg.isValid());
  EXPECT_EQ(n.tableIndex, -1);
  EXPECT_EQ(n.globalRate, -1);
  EXPECT_THROW(Node(NT::play, 0, -1), std::length_error);
}

TEST(NodeTest, Names) {
  EXPECT_EQ(mk(NT::play, 12)->toString(), "Node (asm id 12, type play)");
  EXPECT_EQ(mk(NT::sync_kaltor, 3)->toString(), "Node (asm id 3, type sync_kaltor)");
  EXPECT_EQ(mk(static_cast<NT>(1024), 0)->toString(), "Node (asm id 0, type unknown)");
  EXPECT_EQ(Node::str2type("awg_ready"), NT::awg_ready);
  EXPECT_EQ(Node::str2type("plainload"), NT::plainload);
  EXPECT_THROW(Node::str2type("unknown"), std::out_of_range);
}

TEST(NodeTest, UpdateParentSetsParentEvenWithoutMatchingLink) {
  auto parent = mk(NT::play);
  auto other = mk(NT::play);
  chain(parent, other);
  auto stranger = mk(NT::play);
  auto child = mk(NT::play);
  Node::updateParent(parent, stranger, child);
  EXPECT_EQ(parent->next, other);
  EXPECT_EQ(child->parent.lock(), parent);

  // A branch without a matching entry changes nothing but the parent.
  auto branch = mk(NT::branch);
  alternative(branch, mk(NT::play));
  Node::updateParent(branch, stranger, child);
  EXPECT_EQ(branch->branches.size(), 1u);
  EXPECT_EQ(child->parent.lock(), branch);
}

TEST(NodeTest, RemoveRelinksTheOneLinkThatHeldTheNode) {
  {  // first node of a loop body with a successor
    auto loop = mk(NT::loop), after = mk(NT::play), first = mk(NT::play), second = mk(NT::play);
    chain(loop, after);
    body(loop, first);
    chain(first, second);
    NodePtr ref = first;
    Node::remove(ref);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(loop->loop, second);
    EXPECT_EQ(second->parent.lock(), loop);
    EXPECT_EQ(loop->next, after);
    EXPECT_EQ(first->next, nullptr);
  }
  {  // only node of an alternative: the entry goes, the others keep their order
    auto branch = mk(NT::branch), a = mk(NT::play), b = mk(NT::play), c = mk(NT::play);
    alternative(branch, a);
    alternative(branch, b);
    alternative(branch, c);
    NodePtr ref = b;
    Node::remove(ref);
    EXPECT_EQ(branch->branches, (std::vector<NodePtr>{a, c}));
  }
  {  // last node of a chain
    auto a = mk(NT::play), b = mk(NT::play);
    chain(a, b);
    NodePtr ref = b;
    Node::remove(ref);
    EXPECT_EQ(a->next, nullptr);
  }
  {  // a node without parent only loses its successor
    auto a = mk(NT::play), b = mk(NT::play);
    chain(a, b);
    NodePtr ref = a;
    Node::remove(ref);
    EXPECT_EQ(a->next, nullptr);
  }
}

TEST(NodeTest, RemoveDetachesOnlyTheFirstNodeOfEachSubChain) {
  auto root = mk(NT::load), loop = mk(NT::loop);
  auto first = mk(NT::play), second = mk(NT::play);
  chain(root, loop);
  body(loop, first);
  chain(first, second);
  auto branch = mk(NT::branch), altFirst = mk(NT::play), altSecond = mk(NT::play);
  alternative(branch, altFirst);
  alternative(branch, nullptr);
  chain(altFirst, altSecond);
  chain(second, branch);

  NodePtr ref = loop;
  Node::remove(ref);
  EXPECT_EQ(root->next, nullptr);
  // The loop body's first node is gone; the rest hangs on the relinked body.
  EXPECT_EQ(loop->loop, second);
  EXPECT_EQ(first->next, nullptr);
  EXPECT_EQ(second->next, branch);

  NodePtr branchRef = branch;
  Node::remove(branchRef);
  EXPECT_EQ(second->next, nullptr);
  // The taken-out alternative leaves its slot empty; its successor is dropped.
  EXPECT_EQ(branch->branches, (std::vector<NodePtr>{nullptr, nullptr}));
  EXPECT_EQ(altFirst->next, nullptr);

  NodePtr none;
  Node::remove(none);  // does nothing
}

TEST(NodeTest, InsertBefore) {
  {  // in a next chain
    auto a = mk(NT::play), b = mk(NT::play), n = mk(NT::load);
    chain(a, b);
    b->insertBefore(n);
    EXPECT_EQ(a->next, n);
    EXPECT_EQ(n->next, b);
    EXPECT_EQ(n->parent.lock(), a);
    EXPECT_EQ(b->parent.lock(), n);
  }
  {  // first node of a branch alternative
    auto branch = mk(NT::branch), a = mk(NT::play), b = mk(NT::play), n = mk(NT::load);
    alternative(branch, a);
    alternative(branch, b);
    b->insertBefore(n);
    EXPECT_EQ(branch->branches, (std::vector<NodePtr>{a, n}));
    EXPECT_EQ(n->next, b);
    EXPECT_EQ(n->parent.lock(), branch);
  }
  {  // first node of a loop body
    auto loop = mk(NT::loop), a = mk(NT::play), n = mk(NT::load);
    body(loop, a);
    a->insertBefore(n);
    EXPECT_EQ(loop->loop, n);
    EXPECT_EQ(n->next, a);
  }
  Node unshared(NT::play, 0, 1);
  EXPECT_THROW(unshared.insertBefore(mk(NT::load)), std::bad_weak_ptr);
}

TEST(NodeTest, SwapExchangesNeighboursWhateverTheLink) {
  {  // next links: P -> a -> b -> B becomes P -> b -> a -> B
    auto p = mk(NT::load), a = mk(NT::play, 5), b = mk(NT::play, 6), after = mk(NT::play);
    chain(p, a);
    chain(a, b);
    chain(b, after);
    Node::swap(a, b);
    EXPECT_EQ(p->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->next, after);
    EXPECT_EQ(after->parent.lock(), a);
    EXPECT_EQ(b->asmId, 5);  // emitted at a's placeholder now
  }
  {  // b is a's loop body, a's parent is the nearest non-loop ancestor
    auto p = mk(NT::play, 7), a = mk(NT::loop, 3), b = mk(NT::load, 9), b2 = mk(NT::play);
    auto afterLoop = mk(NT::play);
    chain(p, a);
    chain(a, afterLoop);
    body(a, b);
    chain(b, b2);
    Node::swap(a, b);
    EXPECT_EQ(p->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->loop, b2);
    EXPECT_EQ(a->next, afterLoop);
    EXPECT_EQ(b->asmId, 7);
  }
  {  // a walk that runs out of parents leaves asmId alone, as does an anchor at 0
    auto a = mk(NT::branch, 3), b = mk(NT::load, 9);
    alternative(a, b);
    Node::swap(a, b);
    EXPECT_EQ(b->asmId, 9);
    EXPECT_EQ(b->next, a);
    EXPECT_TRUE(a->branches.empty());
  }
}

TEST(NodeTest, SwapRefusesNodesThatAreNotLinked) {
  auto a = mk(NT::play, 1), b = mk(NT::play, 2), c = mk(NT::play, 3);
  chain(a, c);
  try {
    Node::swap(a, b);
    FAIL() << "swap of unlinked nodes passed";
  } catch (const VXAWGCompilerException& e) {
    EXPECT_STREQ(e.what(), "prefetch Error: tried to swap two not connected nodes");
  }
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(b->asmId, 2);
  EXPECT_THROW(Node::swap(nullptr, c), VXAWGCompilerException);
  EXPECT_THROW(Node::swap(a, nullptr), VXAWGCompilerException);
  Node::swap(nullptr, b);  // passes the check, changes nothing
  EXPECT_EQ(b->asmId, 2);
}

TEST(NodeTest, LastAndClone) {
  auto a = mk(NT::play, 4), b = mk(NT::play), c = mk(NT::play);
  chain(a, b);
  chain(b, c);
  EXPECT_EQ(Node::last(a), c);
  EXPECT_EQ(Node::last(c), c);

  a->wavesPerDev[1] = "w1";
  a->deviceIndex = 1;
  a->play.push_back(b);
  a->indexOffsetReg = AsmRegister(3);
  a->lengthReg = AsmRegister(4);
  a->trig = 2;
  a->config.channelMask = 1;
  a->length = 64;
  a->tableIndex = 5;
  a->globalRate = 2;
  auto copy = a->clone();
  EXPECT_NE(copy->nodeId, a->nodeId);
  EXPECT_EQ(copy->asmId, 4);
  EXPECT_EQ(copy->type, NT::play);
  EXPECT_EQ(copy->wavesPerDev, a->wavesPerDev);
  EXPECT_EQ(copy->deviceIndex, 1);
  ASSERT_EQ(copy->play.size(), 1u);
  EXPECT_EQ(copy->play[0].lock(), b);
  EXPECT_EQ(copy->indexOffsetReg, AsmRegister(3));
  EXPECT_EQ(copy->lengthReg, AsmRegister(4));
  EXPECT_EQ(copy->trig, 2);
  EXPECT_EQ(copy->config.channelMask, 0xFFFFFFFFu);
  EXPECT_EQ(copy->length, 0);
  EXPECT_EQ(copy->tableIndex, -1);
  EXPECT_EQ(copy->globalRate, -1);
  EXPECT_EQ(copy->next, nullptr);
  EXPECT_EQ(copy->parent.lock(), nullptr);
}

TEST(NodeTest, LongChainIsReleasedWithoutDeepRecursion) {
  auto head = mk(NT::load);
  NodePtr tail = head;
  for (int i = 0; i < 200000; ++i) {
    auto n = std::make_shared<Node>(NT::play, i, 0);
    chain(tail, n);
    tail = n;
  }
  tail.reset();
  head.reset();  // must not overflow the stack
  SUCCEED();
}

}  // namespace
}  // namespace vexor
