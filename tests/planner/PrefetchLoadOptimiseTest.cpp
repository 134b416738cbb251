/*
 * Tests the planner's load optimisation. This pass moves loads up the tree when free memory
 * allows, merges consecutive loads of one wave, and lets a load reuse the load of an earlier play
 * of the same wave. It also tests optimizeSync, which moves loads that directly follow a sync in
 * front of it. DirectOptimise restates the optimisation as a walk that re-measures free memory and
 * restarts from the root after each change. A randomized test requires the planner's one-pass
 * result to describe exactly the same plan, or to fail with the same text.
 */
#include "PlannerFixture.h"

#include "foundation/Exception.h"
#include "planner/Prefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>

using namespace vexor;
using namespace vexor::testing;

namespace {

// Loads and plays of wave "a" (128 bytes), "z" (empty, so it fits anywhere)
// and "big" (beyond the 131072-byte cache).
class LoadOptimiseTest : public ::testing::Test {
 protected:
  // Every test in this fixture starts with these three waves; "a" is 64 samples.
  LoadOptimiseTest() {
    b.addWave("a", 64);
    b.addWave("z", 0);
    b.addWave("big", 80000);
  }
  // Prepares the program and runs the load optimisation on it.
  std::string optimised() {
    Prefetch& planner = b.makePlanner();
    planner.preparePlays();
    planner.optimize(b.root);
    expectParentsConsistent(b.root);
    return describe(b.root);
  }

  PlannerBuilder b;
};

TEST_F(LoadOptimiseTest, LoadAfterAPlayOfItsWaveReusesThePlaysLoad) {
  auto first = b.play("a");
  auto second = b.play("a");
  b.program({b.play("big"), first, second});
  // The load of "big" climbs to the front, while "a" gets one load placed after the play of "big".
  // The second play's load merges into it.
  EXPECT_EQ(optimised(), "L L:big P:big L:a P:a P:a");
  NodePtr load = first->loadNode.lock();
  EXPECT_EQ(second->loadNode.lock(), load);
  EXPECT_EQ(load->play.size(), 2u);
  // Merging into a play's load sets that play's playState to 0, so the play does not free the slot
  // the next play still needs.
  EXPECT_EQ(b.planner->existingState(first).playState, 0u);  // its slot stays ready
  EXPECT_EQ(b.planner->existingState(second).cacheAddressReg,
            b.planner->existingState(load).cacheAddressReg);
}

TEST_F(LoadOptimiseTest, SplitPlaysKeepTheirOwnLoads) {
  b.program({b.play("a"), b.play("big"), b.play("big")});
  EXPECT_EQ(optimised(), "L L:a P:a L:big P:big L:big P:big");
}

TEST_F(LoadOptimiseTest, ConsecutiveLoadsOfOneWaveMerge) {
  auto first = b.node(NodeType::load, "a");
  auto second = b.node(NodeType::load, "a");
  auto play = b.play("a");
  second->play.push_back(play);
  // The play's loadNode must point at its load; after the merge it points at the surviving first
  // load.
  play->loadNode = second;
  b.program({first, second, play});
  Prefetch& planner = b.makePlanner();
  // optimize reads per-node state, so every node gets a state entry first; without preparePlays
  // these are default states.
  for (const NodePtr& n : allNodes(b.root)) planner.state(n);
  planner.optimize(b.root);
  EXPECT_EQ(describe(b.root), "L L:a P:a");
  EXPECT_EQ(play->loadNode.lock(), first);
}

TEST_F(LoadOptimiseTest, LoadsMoveInFrontOfAPlayWhenTheCacheHoldsThem) {
  for (const char* wave : {"a", "big"}) {
    PlannerBuilder c;
    c.addWave("a", 64);
    c.addWave("big", 80000);
    c.addWave("b", 64);
    auto before = c.play("b");
    auto load = c.node(NodeType::load, wave);
    auto play = c.play(wave);
    c.program({before, load, play});
    Prefetch& planner = c.makePlanner();
    for (const NodePtr& n : allNodes(c.root)) planner.state(n);
    planner.optimize(c.root);
    const std::string w = wave;
    // The root holds the free memory: a chunk of "big" does not fit.
    EXPECT_EQ(describe(c.root), w == "a" ? "L L:a P:b P:a" : "L P:b L:big P:big");
  }
}

TEST_F(LoadOptimiseTest, LoadsStayWhereNoMemoryIsFreeUnlessEmpty) {
  b.program({b.setvar(3), b.play("a"), b.setvar(4), b.play("z")});
  // The empty wave's load climbs until it meets another load.
  EXPECT_EQ(optimised(), "L S3 L:a L:z P:a S4 P:z");
}

TEST_F(LoadOptimiseTest, LoadAfterItsIndexRegisterSettingTakesItsPlaceholder) {
  // All indexed nodes share register 7 with the setvars, which is what the setvar rule compares.
  auto indexed = [&](NodePtr n) {
    n->indexOffsetReg = AsmRegister(7);
    return n;
  };
  auto setvar = b.setvar(7);
  auto load = indexed(b.node(NodeType::load, "a"));
  auto inLoopSet = b.setvar(7);
  auto inLoopLoad = indexed(b.node(NodeType::load, "a"));
  b.program({setvar, load, indexed(b.play("a")),
             b.loop(b.chain({inLoopSet, inLoopLoad, indexed(b.play("a"))}))});
  Prefetch& planner = b.makePlanner();
  for (const NodePtr& n : allNodes(b.root)) planner.state(n);
  const int32_t ownId = inLoopLoad->asmId;
  planner.optimize(b.root);
  // The load directly after a setvar of its index register takes that setvar's asmId.
  EXPECT_EQ(load->asmId, setvar->asmId);
  // A setting at the start of a loop body leaves the load its own.
  EXPECT_EQ(inLoopLoad->asmId, ownId);
}

TEST_F(LoadOptimiseTest, EmptyWavesLoadsLeaveLoops) {
  b.program({b.play("big"), b.loop(b.chain({b.play("z"), b.node(NodeType::rate)})),
             b.loop(b.node(NodeType::rate)), b.play("z")});
  // Only z's loads leave the loop, because an empty wave fits any free memory; the load of z
  // inside the loop body moves out and merges with the later one.
  EXPECT_EQ(optimised(), "L L:big L:z P:big loop(P:z rate) loop(rate) P:z");
}

TEST_F(LoadOptimiseTest, ManyPlaysOfOneWaveShareOneLoad) {
  b.program({b.play("big")});
  std::vector<NodePtr> plays;
  // Each play is appended as its own program step, giving 20000 plays of "a" after one play of
  // "big".
  for (int i = 0; i < 20000; ++i) {
    plays.push_back(b.play("a"));
    b.program({plays.back()});
  }
  optimised();
  NodePtr load = plays.front()->loadNode.lock();
  EXPECT_EQ(load->play.size(), plays.size());
  EXPECT_EQ(plays.back()->loadNode.lock(), load);
  // The expected count is root, the load and play of "big", one load of "a", and the 20000 plays;
  // this shows every other load of "a" was merged away.
  EXPECT_EQ(allNodes(b.root).size(), 3u + 1u + plays.size());
}

TEST(PrefetchSyncTest, LoadsAfterASyncMoveInFrontOfIt) {
  PlannerBuilder b;
  b.addWave("a", 64);
  auto sync = b.node(NodeType::sync_doravi);
  b.program({sync, b.node(NodeType::load, "a"), b.node(NodeType::load, "b"),
             b.node(NodeType::load, "c"), b.node(NodeType::sync_doravi), b.play("a"),
             b.node(NodeType::load, "d")});
  // Only optimizeSync runs here. L:a, L:b and L:c move in front of the first sync, while L:d
  // stays, since a play separates it from the second sync.
  b.makePlanner().optimizeSync(b.root);
  EXPECT_EQ(describe(b.root), "L L:a L:b L:c sync sync P:a L:d");
  expectParentsConsistent(b.root);
}

// A sync that ends a loop body is followed by nothing: the load behind the
// loop does not follow it and stays, rather than failing to swap.
TEST(PrefetchSyncTest, LoadsThatDoNotFollowTheSyncStay) {
  PlannerBuilder b;
  b.program({b.loop(b.chain({b.play("a"), b.node(NodeType::sync_doravi)})),
             b.node(NodeType::load, "b")});
  b.makePlanner().optimizeSync(b.root);
  EXPECT_EQ(describe(b.root), "L loop(P:a sync) L:b");
}

// ---------------------------------------------------------------------------
// The load optimisation as first written: measure the subtree at every node
// and walk again from the root after every change. The planner's one-pass
// walk must give the same plan.

class DirectOptimise {
 public:
  // The reference works on the planner's own state and helpers (getUsedCache, sameLoads,
  // mergeLoads, assignLoad), so only the order of the walk differs from the planner.
  DirectOptimise(Prefetch& planner, const WavetableIR& table, bool fixed, NodePtr root)
      : p(planner), table(table), fixed(fixed), root(std::move(root)) {}

  void run() {
    std::vector<NodePtr> stack{root};
    // Each change pushes the root again, so the walk repeats until a full pass changes nothing.
    // The step cap turns a walk that never settles into an exception, and the test records that
    // exception as the plan.
    for (long steps = 0; !stack.empty(); ++steps) {
      if (steps > 2000000) throw std::runtime_error("direct walk does not end");
      NodePtr n = stack.back();
      stack.pop_back();
      if (!n) continue;
      NodePtr parent = n->parent.lock();
      if (parent) {
        // getUsedCache measures the whole subtree from n, and that amount is taken from n's free
        // memory only when it does not underflow. Because state persists, a revisited node is
        // charged again.
        const uint32_t used = p.getUsedCache(n);
        auto& s = p.state(n);
        if (used <= s.freeMemory) s.freeMemory -= used;
      }
      switch (n->type) {
        case NodeType::loop:
          stack.push_back(n->next);
          stack.push_back(n->loop);
          break;
        case NodeType::branch:
          stack.push_back(n->next);
          for (const auto& a : n->branches) stack.push_back(a);
          break;
        case NodeType::load:
          loadRules(n, parent, stack);
          break;
        default:
          stack.push_back(n->next);
      }
    }
  }

 private:
  std::shared_ptr<WaveformIR> wave(const Node& n) const {
    return n.deviceIndex >= 0 ? table.getWaveformByName(n.wavesPerDev[0]) : nullptr;
  }
  bool fits(const NodePtr& n, uint32_t free) const {
    auto w = wave(*n);
    // A missing wave never fits. Otherwise one chunk, the per-device size divided by splitCount,
    // must fit, so an empty wave fits even zero free memory.
    return w && free >= w->getSizePerDevice() / p.existingState(n).splitCount;
  }

  void loadRules(const NodePtr& n, const NodePtr& parent, std::vector<NodePtr>& stack) {
    // Loads merged away earlier but still waiting on the stack are not in
    // the tree any more: they are passed over.
    if (parent && parent->next != n && parent->loop != n &&
        std::find(parent->branches.begin(), parent->branches.end(), n) == parent->branches.end()) {
      return;
    }
    if (!parent) {
      stack.push_back(n->next);
    } else if (parent->type == NodeType::setvar && parent->indexOffsetReg == n->indexOffsetReg) {
      auto owner = parent->parent.lock();
      if (owner && owner->type != NodeType::loop) n->asmId = parent->asmId;
      stack.push_back(n->next);
    } else if (parent->type == NodeType::load) {
      // Every load in the run of consecutive loads above n is compared with it. The first one with
      // the same load absorbs n, and the walk restarts.
      n->asmId = parent->asmId;
      for (NodePtr q = parent; q && q->deviceIndex >= 0 && q->wavesPerDev[0];) {
        if (p.sameLoads(q, n)) {
          p.mergeLoads(n, q);
          stack.push_back(root);
          break;
        }
        auto up = q->parent.lock();
        q = up && up->type == NodeType::load ? up : nullptr;
      }
      stack.push_back(n->next);
    } else if (parent->type == NodeType::play && p.sameLoads(n, parent)) {
      // Only an unsplit load is folded into the preceding play's load; a split load keeps its own
      // because its chunks are reloaded.
      if (p.existingState(n).splitCount < 2) {
        p.state(parent).playState = 0;
        p.mergeLoads(n, parent->loadNode.lock());
        stack.push_back(root);
      } else {
        stack.push_back(n->next);
      }
    } else if (parent->type == NodeType::play) {
      // Moving in front of a play needs room in the free memory of the node above the play, not
      // the play's own.
      if (!fits(n, p.existingState(parent->parent.lock()).freeMemory)) {
        stack.push_back(n->next);
        return;
      }
      Node::swap(parent, n);
      // After the swap the load stands where the play stood and takes its asmId.
      n->asmId = parent->asmId;
      stack.push_back(root);
    } else {
      // The remaining parents are setvars of other registers, loops, branches and other nodes, and
      // their own free memory must hold one chunk.
      if (!fits(n, p.existingState(parent).freeMemory)) {
        stack.push_back(n->next);
        return;
      }
      if (parent->type == NodeType::loop && parent->loop == n) {
        auto& s = p.state(n);
        // A load that came into the body from behind the loop leaves through its front without a
        // copy; this keeps a load from circling the loop forever.
        if (s.loopHoists > 0) {
          --s.loopHoists;
        } else if (n->loadNode.expired()) {
          // Otherwise, when n's loadNode is expired, a clone goes at the end of the body with its
          // last node's asmId. This keeps the wave loaded for the next iteration after the load
          // itself moves in front of the loop.
          NodePtr x = Node::last(parent->loop);
          NodePtr c = n->clone();
          Node::updateParent(x, nullptr, c);
          c->asmId = x->asmId;
          p.assignLoad(c, n, fixed);
        }
        Node::swap(parent, n);
      } else if (parent->type == NodeType::loop && parent->next == n) {
        // A load right after a loop moves to the end of the loop body and counts a hoist, so it
        // later leaves the body by the front without a clone.
        ++p.state(n).loopHoists;
        NodePtr x = Node::last(parent->loop);
        n->asmId = x->asmId;
        // The loop's next becomes the node after n before n is appended to the body; after that, n
        // ends the body and has no next.
        Node::updateParent(parent, n, n->next);
        Node::updateParent(x, nullptr, n);
        n->next.reset();
      } else {
        Node::swap(parent, n);
      }
      stack.push_back(root);
    }
  }

  Prefetch& p;
  const WavetableIR& table;
  bool fixed;
  NodePtr root;
};

TEST(PrefetchLoadOptimiseTest, MatchesTheDirectWalkOnRandomPrograms) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    // Run 0 is the planner and run 1 the reference, both built from the same seed so the programs
    // are identical.
    std::string plans[2];
    for (int run = 0; run < 2; ++run) {
      std::mt19937 random(seed);
      PlannerBuilder b;
      randomProgram(b, random);
      Prefetch& planner = b.makePlanner();
      planner.preparePlays();
      try {
        if (run == 0) {
          planner.optimize(b.root);
        } else {
          DirectOptimise(planner, *b.table, false, b.root).run();
        }
        planner.optimizeSync(b.root);
        plans[run] = describeFull(planner, b.root);
        expectParentsConsistent(b.root);
      } catch (const std::exception& e) {
        // An exception's text becomes the plan, so both runs must also fail alike.
        plans[run] = std::string("failed: ") + e.what();
      }
    }
    ASSERT_EQ(plans[0], plans[1]) << "seed " << seed;
  }
}

}  // namespace
