/*
 * Tests how preparePlays sizes plays: it records how deeply each node sits in nested branches,
 * pads wave signals to the device's play granularity, and splits a play that is bigger than its
 * branch's share of the cache into chunks. Each test builds a tree with PlannerBuilder, runs
 * preparePlays, then reads the per-node results back through existingState.
 */
#include "PlannerFixture.h"

#include "planner/Prefetch.h"

#include <gtest/gtest.h>

using namespace vexor;
using namespace vexor::testing;

namespace {

// Inner sits in the first alternative of outer. The count is 1 on the top chain, 2 for inner
// inside outer, and 3 for inner's alternatives. It drops back to 1 for the play after outer, so
// the maximum, 3, is the deepest nesting.
TEST(PrefetchPlaySizeTest, BranchCounts) {
  PlannerBuilder b;
  b.addWave("a", 64);
  auto inner = b.branch({b.play("a"), b.play("a")});
  auto afterInner = b.play("a");
  auto outer = b.branch({b.chain({inner, afterInner}), b.play("a")});
  auto after = b.play("a");
  b.program({outer, after});
  Prefetch& planner = b.makePlanner();
  planner.preparePlays();
  EXPECT_EQ(planner.getMaxBranchCount(), 3);
  EXPECT_EQ(planner.existingState(outer).branchCount, 1);
  EXPECT_EQ(planner.existingState(inner).branchCount, 2);
  EXPECT_EQ(planner.existingState(inner->branches[0]).branchCount, 3);
  EXPECT_EQ(planner.existingState(after).branchCount, 1);
}

TEST(PrefetchPlaySizeTest, WavesArePaddedToThePlayGranularity) {
  PlannerBuilder b(AwgDeviceType::Kaltor);  // granularity 16, minimum 32
  auto odd = b.addWave("odd", 33);
  auto tiny = b.addWave("tiny", 3);
  auto empty = b.addWave("empty", 0);
  auto unplayed = b.addWave("unplayed", 33);
  // An indexed wave may be shorter than a play; a play of it still fills
  // the shortest play.
  auto indexed = b.addWave("indexed", 16);
  indexed->minLengthSamples = 16;
  auto dummy = b.play("unplayed");
  dummy->config.dummy = true;
  b.program({b.play("odd"), b.play("tiny"), b.play("empty"), dummy, b.play("indexed")});
  b.makePlanner().preparePlays();
  // 33 samples round up to the next multiple of 16, which is 48.
  EXPECT_EQ(odd->signal.length, 48u);
  // 3 samples are below the minimum of 32, so the signal is raised to 32. An empty wave stays at
  // 0.
  EXPECT_EQ(tiny->signal.length, 32u);
  EXPECT_EQ(empty->signal.length, 0u);
  // This wave is played only by a dummy play, so it is not padded.
  EXPECT_EQ(unplayed->signal.length, 33u);
  EXPECT_EQ(indexed->signal.length, 32u);
  // The indexed wave is padded to the minimum of 32 samples, and with two bytes per sample it
  // packs 64 bytes.
  EXPECT_EQ(indexed->signal.packedBytes(), 2 * 32u);
}

// Cache of 131072 bytes: a play bigger than its branch's share is split into
// chunks; play and load carry the count, the play a register of its own.
TEST(PrefetchPlaySizeTest, PlaysBeyondTheirShareAreSplit) {
  struct Case {
    const char* name;
    std::size_t samples;
    uint16_t channels;
    int32_t length;
    bool twoBranches;
    uint32_t chunks;
  };
  // A length of 0 plays the wave's own samples, at two bytes per sample, so 40000 samples are
  // 80000 bytes. A given length overrides the wave: 70000 samples x 2 channels is 280000 bytes,
  // three chunks. A length of 100 on an 80000-sample wave stays in one chunk.
  const Case cases[] = {
      {"80000 bytes, one branch", 40000, 1, 0, false, 1},
      {"80000 bytes, two branches", 40000, 1, 0, true, 3},
      {"given length 70000 x 2 channels", 64, 2, 70000, false, 3},
      {"given length small", 80000, 1, 100, false, 1},
  };
  for (const Case& c : cases) {
    PlannerBuilder b;
    b.addWave("w", c.samples, c.channels);
    b.addWave("x", 64);
    auto p = b.play("w", c.length);
    b.program({p});
    // With this branch of two alternatives, the same 80000-byte play no longer fits its share and
    // splits into 3 chunks.
    if (c.twoBranches) b.program({b.branch({b.play("x"), b.play("x")})});
    Prefetch& planner = b.makePlanner();
    planner.preparePlays();
    const auto& s = planner.existingState(p);
    EXPECT_EQ(s.splitCount, c.chunks) << c.name;
    EXPECT_EQ(planner.existingState(p->loadNode.lock()).splitCount, c.chunks) << c.name;
    // A split play gets a wave-address register of its own, distinct from its cache-address
    // register. An unsplit play gets none.
    EXPECT_EQ(s.waveAddressReg.isValid(), c.chunks > 1) << c.name;
    if (c.chunks > 1) {
      EXPECT_NE(s.waveAddressReg, s.cacheAddressReg) << c.name;
    }
  }
}

}  // namespace
