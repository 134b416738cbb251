/*
 * Tests the listing that Prefetch::print writes for a tree. Each line starts with a right-aligned
 * bracketed field, then the node's kind and details, with asmIds and registers in hex and nesting
 * shown by indentation. printed wraps print and checks that the stream's number base is decimal
 * again afterwards.
 */
#include "PlannerFixture.h"

#include "planner/Prefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace vexor;
using namespace vexor::testing;

namespace {

std::string printed(const Prefetch& planner, const NodePtr& from, int32_t indent = 0) {
  std::ostringstream out;
  planner.print(out, from, indent);
  // The listing prints in hex but leaves the stream as it found it.
  EXPECT_EQ(out.flags() & std::ios::basefield, std::ios::dec);
  return out.str();
}

TEST(PrefetchPrintTest, ListsThePlannedTree) {
  PlannerBuilder b;
  b.addWave("a", 64);
  auto load = b.node(NodeType::load, "a");
  load->asmId = 26;
  auto play = b.play("a");
  play->asmId = 27;
  play->config.suppress = 5;
  play->config.precompFlags = 2;
  play->loadNode = load;
  load->play.push_back(play);
  auto setvar = b.setvar(5);
  setvar->asmId = 29;
  auto rate = b.node(NodeType::rate);
  rate->globalRate = 3;
  auto sync = b.node(NodeType::sync_kaltor);
  sync->asmId = 31;
  b.program({load, play, b.loop(setvar), b.branch({nullptr, rate}), sync});
  Prefetch& planner = b.makePlanner();
  auto slot = std::make_shared<Cache::Pointer>();
  slot->start = 4096;
  planner.state(load).cachePointer = slot;
  planner.state(load).cacheAddressReg = AsmRegister(10);
  planner.state(play).cacheAddressReg = AsmRegister(10);

  // asmIds 26, 27, 29 and 31 appear as 1a, 1b, 1d and 1f, and register 10 appears as Ra. The
  // bracket reads 5 on the play, whose suppress is 5, and 0 elsewhere. A globalRate of -1 prints
  // as ffffffff. The load names the play it points to, and both show the slot start, 4096.
  EXPECT_EQ(printed(planner, nullptr),
            "[       0]load asmID 0\n"
            "[       0]load a (1) @ 4096 with Ra asmID 1a pointing to asmID 1b (0,0)\n"
            "[       5]play a (1) @ 4096 (load-asmID 1a) with Ra asmID 1b rate 0 globalRate "
            "ffffffff precompFlags 2\n"
            "[       0]loop\n"
            "[       0]  setvar  R5 asmID 1d\n"
            "[       0]          branch\n"
            "[       0]  rate 3\n"
            "[       0]sync_kaltor asmID 1f\n");
}

TEST(PrefetchPrintTest, UnknownKindsEndTheirChain) {
  PlannerBuilder b;
  auto odd = b.node(static_cast<NodeType>(1024));
  b.program({b.node(NodeType::sync_doravi), odd, b.node(NodeType::sync_doravi)});
  Prefetch& planner = b.makePlanner();
  // Starting at root->next with indent 1 adds one space of indentation. The node of unknown type
  // prints only its prefix, and the sync_doravi after it is never printed.
  EXPECT_EQ(printed(planner, b.root->next, 1), "[       0] sync_doravi\n[       0] ");
}

TEST(PrefetchPrintTest, LongChainsPrint) {
  PlannerBuilder b;
  NodePtr end = b.root;
  for (int i = 0; i < 131073; ++i) {
    auto n = b.setvar(1);
    end->next = n;
    n->parent = end;
    end = n;
  }
  Prefetch& planner = b.makePlanner();
  std::string text = printed(planner, nullptr);
  // There is one line for each of the 131073 set-variable nodes plus one for the root.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 131074);
}

}  // namespace
