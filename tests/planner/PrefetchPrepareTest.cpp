/*
 * Tests how prepareTree and preparePlays reshape the planning tree. They insert a load before
 * every non-dummy play, drop empty alternatives, repeat set-variable nodes at the start of loop
 * bodies, move the load of a locked wave ahead of the lock, and merge loads. describe renders the
 * tree as a string for comparison, and expectParentsConsistent checks the parent links after each
 * rewrite.
 */
#include "PlannerFixture.h"

#include "planner/Prefetch.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vexor;
using namespace vexor::testing;

namespace {

TEST(PrefetchPrepareTest, EveryPlayGetsALoadRightBeforeIt) {
  PlannerBuilder b;
  auto wave = b.addWave("a", 64);
  auto p = b.play("a");
  b.program({p});
  Prefetch& planner = b.makePlanner();
  planner.preparePlays();

  // The leading L is the root. L:a is the load inserted right before the play.
  EXPECT_EQ(describe(b.root), "L L:a P:a");
  NodePtr load = b.root->next;
  // The inserted load takes its play's asmId and device 0, and the play and load point at each
  // other.
  EXPECT_EQ(load->asmId, p->asmId);
  EXPECT_EQ(load->deviceIndex, 0);
  ASSERT_EQ(load->play.size(), 1u);
  EXPECT_EQ(load->play[0].lock(), p);
  EXPECT_EQ(p->loadNode.lock(), load);
  // Without fixed placement play and load share the cache-address register.
  EXPECT_TRUE(planner.existingState(load).cacheAddressReg.isValid());
  EXPECT_EQ(planner.existingState(p).cacheAddressReg, planner.existingState(load).cacheAddressReg);
  EXPECT_FALSE(planner.existingState(p).waveAddressReg.isValid());
  EXPECT_TRUE(wave->hasLoad);
  // After one 64-sample play, the root's state still reports the full 131072-byte cache as free.
  EXPECT_EQ(planner.existingState(b.root).freeMemory, 131072u);
  expectParentsConsistent(b.root);
}

// Kaltor is the fixed-placement kind here. Play and load share one wave-address register, unlike
// the non-fixed case above.
TEST(PrefetchPrepareTest, FixedPlacementSharesTheWaveAddressRegister) {
  PlannerBuilder b(AwgDeviceType::Kaltor);
  b.addWave("a", 64);
  auto p = b.play("a");
  b.program({p});
  Prefetch& planner = b.makePlanner();
  planner.preparePlays();
  NodePtr load = p->loadNode.lock();
  ASSERT_TRUE(load);
  EXPECT_TRUE(planner.existingState(p).waveAddressReg.isValid());
  EXPECT_EQ(planner.existingState(p).waveAddressReg, planner.existingState(load).waveAddressReg);
}

// The dummy play gets no load, but the table node does. Preparing an already prepared tree changes
// nothing.
TEST(PrefetchPrepareTest, DummyPlaysGetNoLoadAndTreesArePreparedOnce) {
  PlannerBuilder b;
  b.addWave("a", 64);
  auto dummy = b.play("a");
  dummy->config.dummy = true;
  b.program({dummy, b.play("a"), b.node(NodeType::table, "a")});
  Prefetch& planner = b.makePlanner();
  planner.prepareTree(b.root);
  EXPECT_EQ(describe(b.root), "L P:a L:a P:a L:a T:a");
  planner.prepareTree(b.root);
  EXPECT_EQ(describe(b.root), "L P:a L:a P:a L:a T:a");
}

// A branch whose alternatives are all null leaves the tree entirely. A null alternative in a
// branch with other alternatives is dropped, and the branch is marked as possibly skipping every
// body.
TEST(PrefetchPrepareTest, EmptyAlternativesAndBranchesLeaveTheTree) {
  PlannerBuilder b;
  b.addWave("a", 64);
  auto allEmpty = b.branch({nullptr, nullptr});
  auto oneEmpty = b.branch({nullptr, b.play("a")});
  b.program({allEmpty, b.node(NodeType::rate), oneEmpty});
  Prefetch& planner = b.makePlanner();
  planner.prepareTree(b.root);
  EXPECT_EQ(describe(b.root), "L rate branch(L:a P:a)");
  EXPECT_TRUE(oneEmpty->branchMaySkipAllBodies);
  expectParentsConsistent(b.root);
}

// The set-variable node repeats at the front of every loop body that holds
// it, innermost loop first; one behind a loop is not copied into it.
TEST(PrefetchPrepareTest, SetVarRepeatsAtTheStartOfEnclosingLoops) {
  struct Case {
    const char* name;
    std::function<void(PlannerBuilder&)> build;
    const char* expected;
  };
  // In the nested case, the inner body gets a copy ahead of the original and the outer body gets
  // one ahead of the inner loop. Two set-variable nodes in one body are copied to the front in
  // reverse order (S6 S5). A set-variable node inside a branch is copied to the loop body's front,
  // not to the alternative's front.
  const std::vector<Case> cases{
      {"nested loops",
       [](PlannerBuilder& b) { b.program({b.loop(b.loop(b.chain({b.setvar(7), b.play("a")})))}); },
       "L loop(S7 loop(S7 S7 L:a P:a))"},
      {"two in one body",
       [](PlannerBuilder& b) { b.program({b.loop(b.chain({b.setvar(5), b.play("a"), b.setvar(6)}))}); },
       "L loop(S6 S5 S5 L:a P:a S6)"},
      {"behind a loop",
       [](PlannerBuilder& b) { b.program({b.loop(b.play("a")), b.setvar(5)}); },
       "L loop(L:a P:a) S5"},
      {"in a branch in a loop",
       [](PlannerBuilder& b) { b.program({b.loop(b.chain({b.play("a"), b.branch({b.setvar(3)})}))}); },
       "L loop(S3 L:a P:a branch(S3))"},
  };
  for (const Case& c : cases) {
    PlannerBuilder b;
    b.addWave("a", 64);
    c.build(b);
    b.makePlanner().prepareTree(b.root);
    EXPECT_EQ(describe(b.root), c.expected) << c.name;
    expectParentsConsistent(b.root);
  }
}

TEST(PrefetchPrepareTest, SetVarCopiesCarryRegisterAndPlaceholder) {
  PlannerBuilder b;
  auto s = b.setvar(9);
  auto l = b.loop(b.chain({b.node(NodeType::rate), s}));
  b.program({l});
  b.makePlanner().prepareTree(b.root);
  // The copy becomes the head of the loop body. It is a distinct node with the original's type,
  // asmId and index-offset register.
  NodePtr copy = l->loop;
  ASSERT_NE(copy, s);
  EXPECT_EQ(copy->type, NodeType::setvar);
  EXPECT_EQ(copy->asmId, s->asmId);
  EXPECT_EQ(copy->indexOffsetReg, s->indexOffsetReg);
}

// The first play of a locked wave after the lock is loaded before the lock.
TEST(PrefetchPrepareTest, LockedWaveIsLoadedBeforeTheLock) {
  for (bool fixed : {false, true}) {
    PlannerBuilder b(fixed ? AwgDeviceType::Kaltor : AwgDeviceType::Doravi);
    b.addWave("a", 64);
    b.addWave("b", 64);
    auto lock = b.node(NodeType::lock, "a");
    auto first = b.play("a");
    b.program({lock, b.play("b"), first, b.play("a"), b.node(NodeType::unlock, "a"), b.play("a")});
    Prefetch& planner = b.makePlanner();
    planner.prepareTree(b.root);
    if (fixed) {  // no lock handling with fixed placement
      EXPECT_EQ(describe(b.root), "L lock:a L:b P:b L:a P:a L:a P:a unlock:a L:a P:a");
      continue;
    }
    // The load of a moves ahead of the lock and takes the lock's asmId. The first play of a after
    // the lock then has no load of its own. The play behind the unlock keeps its own load.
    EXPECT_EQ(describe(b.root), "L L:a lock:a L:b P:b P:a L:a P:a unlock:a L:a P:a");
    NodePtr lockLoad = b.root->next;
    EXPECT_EQ(lockLoad->asmId, lock->asmId);
    EXPECT_EQ(first->loadNode.lock(), lockLoad);
    expectParentsConsistent(b.root);

    // Prepared again, the lock keeps its load, and the loads that later
    // plays of the wave in the region had are merged into it.
    planner.prepareTree(b.root);
    EXPECT_EQ(describe(b.root), "L L:a lock:a L:b P:b P:a P:a unlock:a L:a P:a");
    EXPECT_EQ(b.root->next, lockLoad);
    EXPECT_EQ(lockLoad->play.size(), 2u);
    expectParentsConsistent(b.root);
  }
}

TEST(PrefetchPrepareTest, FindLockedPlayStopsAtTheUnlockAndAtEmptyAlternatives) {
  PlannerBuilder b;
  auto wave = b.addWave("a", 64);
  auto behindUnlock = b.play("a");
  auto inBody = b.play("a");
  NodePtr regionEnd = b.chain({b.play("b"), b.node(NodeType::unlock, "a"), behindUnlock});
  NodePtr loopFirst = b.chain({b.loop(inBody), b.play("b")});
  // Alternatives are searched last first.
  NodePtr emptyAlternative = b.chain({b.branch({b.play("a"), nullptr})});
  Prefetch& planner = b.makePlanner();
  uint64_t region = 0;
  // The unlock ends the search, so the play behind it is not found.
  EXPECT_EQ(planner.findLockedPlay(regionEnd, *wave, region), nullptr);
  // A play inside a loop body is found.
  EXPECT_EQ(planner.findLockedPlay(loopFirst, *wave, region), inBody);
  // The null alternative is searched first, and it ends the search with nothing found.
  EXPECT_EQ(planner.findLockedPlay(emptyAlternative, *wave, region), nullptr);
  EXPECT_EQ(planner.findLockedPlay(nullptr, *wave, region), nullptr);
}

TEST(PrefetchPrepareTest, UsedWavesInOrderOfFirstUse) {
  PlannerBuilder b;
  b.addWave("a", 64);
  b.addWave("b", 64);
  b.program({b.play("b"), b.play("a"), b.play("b"), b.play("unknown")});
  Prefetch& planner = b.makePlanner();
  planner.preparePlays();
  std::vector<std::string> names;
  for (const auto& wave : planner.getUsedWavesForDevice(0)) names.push_back(wave->name);
  // Each wave appears once, in order of first use, and the unknown name is left out.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));
  try {
    // There is no device 1, so the lookup throws std::out_of_range.
    planner.getUsedWavesForDevice(1);
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "vector");
  }
}

TEST(PrefetchPrepareTest, MergeLoadsMovesPlaysOnceAndRemovesTheLoad) {
  PlannerBuilder b;
  b.addWave("a", 64);
  auto p1 = b.play("a");
  auto p2 = b.play("a");
  b.program({p1, p2});
  Prefetch& planner = b.makePlanner();
  planner.prepareTree(b.root);
  NodePtr first = p1->loadNode.lock();
  NodePtr second = p2->loadNode.lock();
  second->play.push_back(p1);  // already served by the first
  // The second load is merged into the first. Only p2 moves, because p1 is already in the first
  // load's list, and the second load leaves the tree.
  planner.mergeLoads(second, first);
  EXPECT_EQ(describe(b.root), "L L:a P:a P:a");
  ASSERT_EQ(first->play.size(), 2u);
  EXPECT_EQ(first->play[1].lock(), p2);
  EXPECT_EQ(p2->loadNode.lock(), first);
  EXPECT_EQ(planner.existingState(p2).cacheAddressReg, planner.existingState(first).cacheAddressReg);
  // A removed load stays alive through its state and is never mistaken for
  // a new node.
  EXPECT_TRUE(planner.hasState(second));
  // The target p1 is a play, not a load, so the tree stays as it was.
  planner.mergeLoads(first, p1);  // not a load: nothing happens
  EXPECT_EQ(describe(b.root), "L L:a P:a P:a");
}

}  // namespace
