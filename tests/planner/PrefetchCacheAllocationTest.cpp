#include "PlannerFixture.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

using namespace vexor;
using namespace vexor::testing;

namespace {

// Trees of loads and plays linked by hand on kind 1 (a 131072-byte cache),
// allocated without the load placement, so not every wave fits.
struct Allocation {
  Allocation() {
    b.addWave("a", 64);           // 128 bytes
    b.addWave("stereo", 64, 2);   // 256 bytes
    b.addWave("c", 1000);         // 2000 bytes
    b.addWave("huge", 65520);     // 131040 bytes: all but 32 of the cache
  }
  // A load of the wave serving the play that follows it.
  NodePtr loadFor(const NodePtr& play, const std::string& wave) {
    NodePtr load = b.node(NodeType::load, wave);
    load->play.push_back(play);
    play->loadNode = load;
    return load;
  }
  NodePtr loadAndPlay(const std::string& wave, int32_t length = 0) {
    NodePtr play = b.play(wave);
    play->length = length;
    return PlannerBuilder::chain({loadFor(play, wave), play});
  }
  Cache::Pointer::Ptr slotOf(const NodePtr& load) { return b.planner->state(load).cachePointer; }
  std::string allocate() {
    Prefetch& planner = b.planner ? *b.planner : b.makePlanner();
    try {
      planner.allocate(b.root, planner.getCache());
    } catch (const VXAWGCompilerException& e) {
      return e.what();
    }
    return "";
  }

  PlannerBuilder b;
};

class CacheAllocationTest : public ::testing::Test, public Allocation {};

// A load asks for its first play's length (two bytes a sample on each
// channel), or the wave's size when the play gives none; a load without a
// live play gets no slot.
TEST_F(CacheAllocationTest, LoadsAskForTheirFirstPlaysLength) {
  NodePtr stereo = loadAndPlay("stereo", 1000);
  NodePtr whole = loadAndPlay("c");
  NodePtr idle = b.node(NodeType::load, "a");
  b.program({stereo, whole, idle});
  EXPECT_EQ(allocate(), "");
  EXPECT_EQ(slotOf(stereo)->size, 4000u);
  EXPECT_EQ(slotOf(whole)->size, 2016u);  // 2000 in whole pages
  EXPECT_EQ(slotOf(whole)->start, 4000u);
  EXPECT_FALSE(slotOf(idle));
}

// A load cloned at the end of a loop body reuses the slot of the load it
// was cloned from while that still holds the wave: its plays move to the
// load holding the wave, and the walk goes on behind it.
TEST_F(CacheAllocationTest, ClonedLoadsShareOrReuseTheirOriginsSlot) {
  NodePtr origin = loadAndPlay("a");
  NodePtr clone = b.node(NodeType::load, "a");
  NodePtr again = b.play("a");
  clone->play.push_back(again);
  again->loadNode = clone;
  clone->loadNode = origin;
  NodePtr after = loadAndPlay("c");
  b.program({origin, clone, again, after});
  EXPECT_EQ(allocate(), "");
  EXPECT_EQ(describe(b.root), "L L:a P:a P:a L:c P:c");
  EXPECT_EQ(again->loadNode.lock(), origin);
  ASSERT_TRUE(slotOf(after));
  EXPECT_EQ(slotOf(after)->start, 128u);
}

// A clone shares the double buffer of a streamed wave.
TEST_F(CacheAllocationTest, ClonedLoadsShareTheirOriginsStreamedSlot) {
  NodePtr origin = loadAndPlay("a");
  NodePtr clone = b.node(NodeType::load, "a");
  clone->loadNode = origin;
  b.program({origin, clone});
  Prefetch& planner = b.makePlanner();
  auto buffer = std::make_shared<Cache::Pointer>();
  buffer->chunkCount = 2;
  planner.state(origin).cachePointer = buffer;
  planner.allocate(clone, planner.getCache());
  EXPECT_EQ(planner.state(clone).cachePointer, buffer);
}

// Each alternative plans in a copy of the cache taken at the branch: what
// one allocates is seen neither by the next nor after the branch.
TEST_F(CacheAllocationTest, AlternativesPlanInCopiesOfTheCache) {
  NodePtr left = loadAndPlay("a");
  NodePtr right = loadAndPlay("c");
  NodePtr after = loadAndPlay("stereo");
  b.program({b.branch({left, right}), after});
  EXPECT_EQ(allocate(), "");
  EXPECT_EQ(slotOf(left)->start, 0u);
  EXPECT_EQ(slotOf(right)->start, 0u);
  EXPECT_EQ(slotOf(after)->start, 0u);
}

TEST_F(CacheAllocationTest, Failures) {
  NodePtr dummy = b.play("");
  dummy->config.dummy = true;
  b.program({dummy});
  EXPECT_EQ(allocate(), "");  // a dummy play needs no load

  b.program({b.play("a")});
  EXPECT_EQ(allocate(), "prefetch Error: play without load");

  Allocation full;
  full.b.program({full.loadAndPlay("huge"), full.loadAndPlay("a")});
  EXPECT_EQ(full.allocate(), "prefetch Error: cache memory full");
}

}  // namespace
