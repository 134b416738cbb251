/*
 * Tests getUsedCache, which sums the cache a subtree takes and gives back. A load adds one chunk
 * of its wave, its given length or its wave size divided by splitCount. A play whose state frees
 * its slot subtracts its wave's size. The sum runs over every chain, loop body and branch and
 * wraps modulo 2^32. It needs a state entry for every load and play, and it must walk long chains
 * without deep recursion.
 */
#include "PlannerFixture.h"

#include "planner/Prefetch.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vexor;
using namespace vexor::testing;

namespace {

// Loads count their wave's bytes per chunk, plays that free their slot count
// them negative; the total is kept modulo 2^32.
TEST(PrefetchMeasureTest, UsedCacheOfChains) {
  struct Case {
    const char* name;
    uint16_t channels;
    int32_t loadLength;
    uint32_t loadSplit;
    bool withPlay;
    uint32_t playState;
    uint32_t expected;
  };
  const Case cases[] = {
      {"load then play of 80000 bytes", 1, 0, 1, true, 2, 0},
      {"the play keeps its slot", 1, 0, 1, true, 0, 80000},
      {"given length over chunks", 2, 100, 3, false, 0, 66},
      {"wave size over chunks", 1, 0, 3, false, 0, 26666},
  };
  for (const Case& c : cases) {
    PlannerBuilder b;
    // The wave is 40000 samples in total, split across the channels. Per the cases, its size is
    // 80000 bytes either way, and 80000 / 3 = 26666 when split in three.
    b.addWave("w", 40000 / c.channels, c.channels);
    auto load = b.node(NodeType::load, "w");
    load->length = c.loadLength;
    auto play = b.play("w");
    b.program({load});
    if (c.withPlay) b.program({play});
    Prefetch& planner = b.makePlanner();
    // The play's state is set even in cases that leave the play out of the program, so only
    // program membership decides whether it counts.
    planner.state(load).splitCount = c.loadSplit;
    planner.state(play).playState = c.playState;
    EXPECT_EQ(planner.getUsedCache(load), c.expected) << c.name;
  }
}

TEST(PrefetchMeasureTest, UsedCacheWrapsAndCountsEveryBranch) {
  PlannerBuilder b;
  b.addWave("w", 64);  // 128 bytes
  auto alternatives = b.branch({b.play("w"), b.chain({b.node(NodeType::load, "w"), b.play("w")})});
  b.program({b.loop(b.play("w")), alternatives});
  Prefetch& planner = b.makePlanner();
  // Every node gets a state entry, since a missing one makes the measure throw, as the next test
  // shows.
  for (const NodePtr& n : allNodes(b.root)) planner.state(n);
  // Three plays free 128 bytes each, one load takes 128.
  EXPECT_EQ(planner.getUsedCache(b.root), 0u - 256u);
}

TEST(PrefetchMeasureTest, UsedCacheNeedsTheStateOfLoadsAndPlays) {
  PlannerBuilder b;
  b.addWave("w", 64);
  b.program({b.play("w")});
  Prefetch& planner = b.makePlanner();
  // No node has a state, so the lookup of the first load or play with at() throws out_of_range.
  try {
    planner.getUsedCache(b.root);
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "unordered_map::at: key not found");
  }
}

TEST(PrefetchMeasureTest, LongChainsDoNotDeepenTheStack) {
  PlannerBuilder b;
  b.addWave("w", 64);
  NodePtr end = b.root;
  // The even indices 0 to 131072 give 65537 loads of 128 bytes; the setvars between them add
  // nothing.
  for (int i = 0; i < 131073; ++i) {
    auto n = i % 2 ? b.setvar(i) : b.node(NodeType::load, "w");
    end->next = n;
    n->parent = end;
    end = n;
  }
  Prefetch& planner = b.makePlanner();
  for (NodePtr n = b.root; n; n = n->next) planner.state(n);
  EXPECT_EQ(planner.getUsedCache(b.root), 65537u * 128u);
}

}  // namespace
