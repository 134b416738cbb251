#include "ir/Node.h"

#include "foundation/Exception.h"
#include "foundation/HeapCounter.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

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

// Nodes made by make() share slabs, released in any order and on any
// thread; a slab outlives the thread that cut it while a node of it lives.
TEST(NodeTest, SlabNodesOutliveTheirOrderAndThread) {
  std::vector<NodePtr> nodes;
  for (int i = 0; i < 1000; ++i) nodes.push_back(Node::make(NT::play, i, 2));
  for (std::size_t i = 0; i < nodes.size(); i += 2) nodes[i].reset();
  for (std::size_t i = 1; i < nodes.size(); i += 2) {
    ASSERT_EQ(nodes[i]->asmId, static_cast<int32_t>(i));
    EXPECT_EQ(nodes[i]->wavesPerDev.size(), 2u);
  }
  NodePtr fromThread;
  std::thread([&fromThread] { fromThread = Node::make(NT::load, 7, 1); }).join();
  std::thread([&nodes] { nodes.clear(); }).join();
  EXPECT_EQ(fromThread->asmId, 7);
  fromThread->next = Node::make(NT::play, 8, 1);
  EXPECT_EQ(fromThread->clone()->asmId, 7);
}

// A slab refused when the thread's slab is full leaves the cursor on the
// slab it holds: the blocks cut before and after the refusal are given back
// once each, and the thread ends cleanly.
TEST(NodeTest, ASlabRefusedLeavesTheCursorWhole) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under the address sanitizer every node has a block of its own";
#endif
  std::thread([] {
    struct Refused {};
    std::vector<void*> blocks;
    blocks.reserve(80);
    blocks.push_back(Node::Slabs::take(Node::Slabs::kLargestBlock));
    HeapCounter::setCeiling({HeapCounter::bytesHeld(), [](void*, std::size_t) { throw Refused{}; }, nullptr});
    bool refused = false;
    try {
      for (int i = 0; i < 64; ++i) blocks.push_back(Node::Slabs::take(Node::Slabs::kLargestBlock));
    } catch (const Refused&) {
      refused = true;
    }
    HeapCounter::setCeiling({});
    EXPECT_TRUE(refused);
    // The slab the cursor is on still counts the cursor beside its blocks.
    const auto slabOf = [](void* block) {
      return reinterpret_cast<std::uintptr_t>(block) & ~(std::uintptr_t{32 * 1024} - 1);
    };
    const std::uintptr_t last = slabOf(blocks.back());
    const auto onSlab = static_cast<std::size_t>(
        std::count_if(blocks.begin(), blocks.end(), [&](void* block) { return slabOf(block) == last; }));
    EXPECT_EQ(reinterpret_cast<const std::atomic<std::size_t>*>(last)->load(), onSlab + 1);
    blocks.push_back(Node::Slabs::take(Node::Slabs::kLargestBlock));
    for (void* block : blocks) Node::Slabs::give(block);
  }).join();
}

// A tree is released without taking memory, however deep and wide: a
// compile refused its memory releases its nodes on the way out, where a
// block asked for would be refused again inside a destructor. Nodes that
// something else holds stay, with their own children.
TEST(NodeTest, ATreeIsReleasedWithoutTakingMemory) {
  const std::int64_t before = HeapCounter::bytesHeld();
  NodePtr root = mk(NT::loop);
  NodePtr kept = mk(NT::branch);
  {
    NodePtr tail = root;
    for (int i = 0; i < 100000; ++i) {
      NodePtr loop = mk(NT::loop);
      NodePtr branch = mk(NT::branch);
      branch->branches = {mk(NT::play), nullptr, mk(NT::play), i % 1000 == 0 ? kept : mk(NT::load)};
      branch->branches[0]->next = mk(NT::play);
      body(loop, branch);
      chain(tail, loop);
      tail = branch;
    }
    kept->loop = mk(NT::play);
  }
  struct Refused {};
  HeapCounter::setCeiling({HeapCounter::bytesHeld(), [](void*, std::size_t) { throw Refused{}; }, nullptr});
  root.reset();
  HeapCounter::setCeiling({});
  ASSERT_TRUE(kept->loop);
  EXPECT_EQ(kept.use_count(), 1);
  kept.reset();
  EXPECT_LE(HeapCounter::bytesHeld() - before, 64 * 1024);  // the slab the thread cuts from
}

// The counter is never reset; a long-lived process must not overflow it.
TEST(NodeTest, NumbersGoOnPastTheLargestInt) {
  std::thread([] {
    Node::idCounter_ = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(mk(NT::play)->nodeId, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(mk(NT::play)->nodeId, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(mk(NT::play)->nodeId, std::numeric_limits<int32_t>::min() + 1);
  }).join();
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
    Node::insertBefore(b, n);
    EXPECT_EQ(a->next, n);
    EXPECT_EQ(n->next, b);
    EXPECT_EQ(n->parent.lock(), a);
    EXPECT_EQ(b->parent.lock(), n);
  }
  {  // first node of a branch alternative
    auto branch = mk(NT::branch), a = mk(NT::play), b = mk(NT::play), n = mk(NT::load);
    alternative(branch, a);
    alternative(branch, b);
    Node::insertBefore(b, n);
    EXPECT_EQ(branch->branches, (std::vector<NodePtr>{a, n}));
    EXPECT_EQ(n->next, b);
    EXPECT_EQ(n->parent.lock(), branch);
  }
  {  // first node of a loop body
    auto loop = mk(NT::loop), a = mk(NT::play), n = mk(NT::load);
    body(loop, a);
    Node::insertBefore(a, n);
    EXPECT_EQ(loop->loop, n);
    EXPECT_EQ(n->next, a);
  }
  {  // the anchor given as the very link that the insertion rewrites
    auto loop = mk(NT::loop), a = mk(NT::play), n = mk(NT::load);
    body(loop, a);
    Node::insertBefore(loop->loop, n);
    EXPECT_EQ(loop->loop, n);
    EXPECT_EQ(n->next, a);
    EXPECT_EQ(a->parent.lock(), n);
    EXPECT_EQ(n->parent.lock(), loop);
  }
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

  a->wavesPerDev.set(1, "w1");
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

// A load followed by 200,000 plays: deep enough that a recursive walk or
// release would overflow the stack.
NodePtr longChain() {
  auto head = mk(NT::load);
  NodePtr tail = head;
  for (int i = 0; i < 200000; ++i) {
    auto n = std::make_shared<Node>(NT::play, i, 0);
    chain(tail, n);
    tail = n;
  }
  return head;
}

TEST(NodeTest, LongChainIsReleasedWithoutDeepRecursion) {
  auto head = longChain();
  head.reset();  // must not overflow the stack
  SUCCEED();
}

// Load 0 -> loop 1 (body 2 -> 3) -> branch 4 (alternatives 5, empty,
// 6 -> 7) -> 8, each node named by its asmId.
struct WalkTree {
  std::vector<NodePtr> n;
  WalkTree() {
    n.push_back(mk(NT::load, 0));
    n.push_back(mk(NT::loop, 1));
    for (int id = 2; id <= 8; ++id) n.push_back(mk(id == 4 ? NT::branch : NT::play, id));
    chain(n[0], n[1]);
    body(n[1], n[2]);
    chain(n[2], n[3]);
    chain(n[1], n[4]);
    alternative(n[4], n[5]);
    alternative(n[4], nullptr);
    alternative(n[4], n[6]);
    chain(n[6], n[7]);
    chain(n[4], n[8]);
  }
};

TEST(NodeTest, WalksVisitInTheOrderAsked) {
  using Order = Node::WalkOrder;
  struct Case {
    bool postOrder;
    Order order;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {false, Order::bodiesFirst, {0, 1, 2, 3, 4, 6, 7, 5, 8}},
      {false, Order::nextFirst, {0, 1, 4, 8, 6, 7, 5, 2, 3}},
      {true, Order::bodiesFirst, {3, 2, 7, 6, 5, 8, 4, 1, 0}},
      {true, Order::nextFirst, {8, 7, 6, 5, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    WalkTree tree;
    std::vector<int32_t> visited;
    auto visit = [&visited](const NodePtr& node) { visited.push_back(node->asmId); };
    if (c.postOrder) {
      Node::walkPostOrder(tree.n[0], visit, c.order);
    } else {
      Node::walkPreOrder(tree.n[0], visit, c.order);
    }
    EXPECT_EQ(visited, c.expected) << "post-order " << c.postOrder << ", order " << int(c.order);
    if (c.postOrder) continue;
    // The walk that holds the links visits in the same order.
    visited.clear();
    Node::walkUnchangedPreOrder(tree.n[0], visit, c.order);
    EXPECT_EQ(visited, c.expected) << "unchanged walk, order " << int(c.order);
  }
  int visits = 0;
  Node::walkPreOrder(nullptr, [&visits](const NodePtr&) { ++visits; });
  Node::walkPostOrder(nullptr, [&visits](const NodePtr&) { ++visits; });
  Node::walkUnchangedPreOrder(nullptr, [&visits](const NodePtr&) { ++visits; });
  EXPECT_EQ(visits, 0);
  // Returning false ends the walk.
  std::vector<int32_t> stopped;
  Node::walkUnchangedPreOrder(WalkTree().n[0], [&stopped](const NodePtr& node) {
    stopped.push_back(node->asmId);
    return node->asmId != 3;
  });
  EXPECT_EQ(stopped, (std::vector<int32_t>{0, 1, 2, 3}));
}

// A pre-order visitor may take the node it sees out of the tree: the walk
// goes on with the links the node had. Returning false ends the walk.
TEST(NodeTest, WalkGoesOnWithTheLinksTakenBeforeTheVisit) {
  WalkTree tree;
  std::vector<int32_t> visited;
  Node::walkPreOrder(tree.n[0], [&](const NodePtr& node) {
    visited.push_back(node->asmId);
    if (node->asmId == 1) {
      Node::updateParent(tree.n[0], node, node->next);
      node->next.reset();
      node->loop.reset();
    }
    return node->asmId != 5;
  });
  EXPECT_EQ(visited, (std::vector<int32_t>{0, 1, 2, 3, 4, 6, 7, 5}));
  EXPECT_EQ(tree.n[0]->next, tree.n[4]);

  std::vector<int32_t> postVisited;
  Node::walkPostOrder(WalkTree().n[0], [&postVisited](const NodePtr& node) {
    postVisited.push_back(node->asmId);
    return node->asmId != 2;
  });
  EXPECT_EQ(postVisited, (std::vector<int32_t>{3, 2}));
}

TEST(NodeTest, WalksOverALongChainWithoutDeepRecursion) {
  auto head = longChain();
  int pre = 0;
  int post = 0;
  int unchanged = 0;
  Node::walkPreOrder(head, [&pre](const NodePtr&) { ++pre; }, Node::WalkOrder::nextFirst);
  Node::walkPostOrder(head, [&post](const NodePtr&) { ++post; });
  Node::walkUnchangedPreOrder(head, [&unchanged](const NodePtr&) { ++unchanged; });
  EXPECT_EQ(pre, 200001);
  EXPECT_EQ(post, 200001);
  EXPECT_EQ(unchanged, 200001);
}

// A node with a fixed number and no links, through the field-wise constructor.
NodePtr withId(int32_t id, NT type = NT::play, int32_t asmId = 0) {
  return std::make_shared<Node>(id, asmId, std::vector<std::optional<std::string>>{}, -1, type,
                                PlayConfig{}, PlayConfig{}, AsmRegister(-1), 0, AsmRegister(-1),
                                -1, nullptr, std::vector<NodePtr>{}, nullptr,
                                std::weak_ptr<Node>{}, -1, 0, false, false, 0);
}

const std::string kDefaultConfig =
    R"({"channelMask":4294967295,"rate":0,"suppress":0,"is4Channel":false,"markerBits":0,)"
    R"("trigger":0,"precompFlags":0,"now":false,"hold":false,"dummy":false})";

// Node 10 with every field set and every kind of link: parent 9, next 11,
// branches 12 and an empty slot, loop 13, plays 14 and one whose node is gone.
struct LinkedNode {
  NodePtr parent = withId(9), next = withId(11), branch = withId(12), loop = withId(13),
          played = withId(14);
  NodePtr node = withId(10, NT::branch, 7);

  LinkedNode() {
    node->wavesPerDev = {"w1", std::nullopt};
    node->deviceIndex = 1;
    node->length = 64;
    node->lengthReg = AsmRegister(3);
    node->globalRate = 2;
    node->defaultPrecompFlags = 3;
    node->loopBodyRunsAtLeastOnce = true;
    node->trig = 5;
    node->currentCwvf.rate = -1;
    node->parent = parent;
    node->next = next;
    node->branches = {branch, nullptr};
    node->loop = loop;
    node->play = {played, withId(15)};  // 15 is released at once
  }
  Node::NodesById all() const {
    return {{9, parent}, {11, next}, {12, branch}, {13, loop}, {14, played}};
  }
};

const std::string kLinkedJson =
    R"({"nodeId":10,"asmId":2,"wavesPerDev":["w1",""],"deviceIndex":1,"type":"branch",)"
    R"("length":64,"lengthReg":3,"indexOffsetReg":-1,"tableIndex":-1,"play":[14,-1],"next":11,)"
    R"("branches":[12,-1],"loop":13,"parent":9,"globalRate":2,"defaultPrecompFlags":3,)"
    R"("loopBodyRunsAtLeastOnce":true,"branchMaySkipAllBodies":false,"trig":5,"config":)" +
    kDefaultConfig + R"(,"currentCwvf":)" + [] {
      std::string c = kDefaultConfig;
      return c.replace(c.find("\"rate\":0"), 8, "\"rate\":-1");
    }() + "}";

TEST(NodeTest, ToJsonWritesKeysInOrderAndLinksAsNodeNumbers) {
  LinkedNode n;
  EXPECT_EQ(boost::json::serialize(n.node->toJson({{7, 2}, {99, 0}})), kLinkedJson);
  // An entry without dense index wrote no line (it was erased): the node
  // names none.
  EXPECT_EQ(n.node->toJson({{99, 0}}).at("asmId"), -1);
  // A kind without name is written, but cannot be read back.
  auto odd = withId(1, static_cast<NT>(1024));
  const auto json = odd->toJson({{0, 0}});
  EXPECT_EQ(json.at("type"), "unknown");
  EXPECT_THROW(Node::fromJson(json), std::out_of_range);
}

TEST(NodeTest, FromJsonTakesEveryFieldAndInstallPointersTheLinks) {
  LinkedNode n;
  const boost::json::value json = boost::json::parse(kLinkedJson);
  NodePtr read = Node::fromJson(json);
  EXPECT_EQ(read->nodeId, 10);
  EXPECT_EQ(read->asmId, 2);  // the dense index as written
  EXPECT_EQ(read->wavesPerDev, n.node->wavesPerDev);
  EXPECT_EQ(read->lengthReg, AsmRegister(3));
  EXPECT_FALSE(read->indexOffsetReg.isValid());
  EXPECT_EQ(read->currentCwvf.rate, -1);
  boost::json::value unlinked = json;
  auto& fields = unlinked.as_object();
  fields["play"] = boost::json::array{};
  fields["branches"] = boost::json::array{};
  fields["next"] = fields["loop"] = fields["parent"] = -1;
  EXPECT_EQ(read->toJson({{2, 2}}), unlinked);
  EXPECT_TRUE(read->play.empty());
  EXPECT_FALSE(read->next || read->loop || read->parent.lock());

  testing::internal::CaptureStdout();
  read->installPointers(n.all(), json);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // -1 is no link and says nothing
  EXPECT_EQ(read->parent.lock(), n.parent);
  EXPECT_EQ(read->next, n.next);
  EXPECT_EQ(read->loop, n.loop);
  EXPECT_EQ(read->branches, (std::vector<NodePtr>{n.branch, nullptr}));
  ASSERT_EQ(read->play.size(), 2u);
  EXPECT_EQ(read->play[0].lock(), n.played);
  EXPECT_TRUE(read->play[1].expired());

  // Lists are appended to; a number without node is reported and left empty.
  Node::NodesById some = n.all();
  some.erase(11);
  some.erase(14);
  testing::internal::CaptureStdout();
  read->installPointers(some, json);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "attempting to install ptr to  node 14 which is not present.\n"
            "attempting to install ptr to  node 11 which is not present.\n");
  EXPECT_EQ(read->play.size(), 4u);
  EXPECT_EQ(read->branches.size(), 4u);
  EXPECT_EQ(read->next, nullptr);
}

// Each row breaks one key of a valid object; the first key read decides.
TEST(NodeTest, FromJsonFailsWithTheLibraryErrorOfTheFirstBadKey) {
  const struct {
    const char* what;
    std::function<void(boost::json::object&)> edit;
    const char* message;
  } cases[] = {
      {"missing key", [](auto& o) { o.erase("trig"); }, "out of range"},
      {"waves not an array", [](auto& o) { o["wavesPerDev"] = "w"; }, "value is not an array"},
      {"wave not a string", [](auto& o) { o["wavesPerDev"] = {1}; }, "value is not a string"},
      {"id as double", [](auto& o) { o["nodeId"] = 1.0; }, "value is not a std::int64_t number"},
      {"type not a string", [](auto& o) { o["type"] = 2; }, "value is not a string"},
      {"config not an object", [](auto& o) { o["config"] = 0; }, "value is not an object"},
      {"flag as number", [](auto& o) { o["currentCwvf"].as_object()["now"] = 1; },
       "value is not boolean"},
      {"precomp fraction", [](auto& o) { o["defaultPrecompFlags"] = 5.5; }, "not exact"},
      {"precomp negative", [](auto& o) { o["defaultPrecompFlags"] = -1; }, "not exact"},
      {"precomp 2^64", [](auto& o) { o["defaultPrecompFlags"] = 18446744073709551616.0; },
       "not exact"},
      {"precomp text", [](auto& o) { o["defaultPrecompFlags"] = "5"; }, "not a number"},
      {"flag as text", [](auto& o) { o["branchMaySkipAllBodies"] = "no"; }, "value is not boolean"},
  };
  for (const auto& c : cases) {
    boost::json::value json = boost::json::parse(kLinkedJson);
    c.edit(json.as_object());
    try {
      Node::fromJson(json);
      ADD_FAILURE() << c.what;
    } catch (const boost::system::system_error& e) {
      EXPECT_EQ(e.code().message(), c.message) << c.what;
    }
  }
  EXPECT_THROW(Node::fromJson(boost::json::array{}), boost::system::system_error);

  boost::json::value json = boost::json::parse(kLinkedJson);
  json.as_object()["defaultPrecompFlags"] = 5.0;
  json.as_object()["length"] = 4294967297;  // cut to 32 bits
  json.as_object()["lengthReg"] = 0;
  const NodePtr n = Node::fromJson(json);
  EXPECT_EQ(n->defaultPrecompFlags, 5u);
  EXPECT_EQ(n->length, 1);
  EXPECT_EQ(n->lengthReg, AsmRegister(0));
  EXPECT_THROW(n->installPointers({}, boost::json::object{{"play", boost::json::array{}}}),
               boost::system::system_error);
}

}  // namespace
}  // namespace vexor
