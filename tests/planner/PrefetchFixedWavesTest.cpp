/*
 * Checks which waves determineFixedWaves marks as fixedAllocation. A wave is fixed if it is small,
 * if it is the first unfixed play reached, if it sits inside a loop or branch, or if a walk back
 * from its play meets a short play of an unfixed wave before a long play or the top. The fixture
 * builds each program on one PlannerBuilder and reads the flag back from its wavetable. A
 * randomized test compares the planner with a one-step-at-a-time reference walk on the same
 * programs. A last test checks the required memory and the address high watermark of a planned
 * tree.
 */
#include "PlannerFixture.h"

#include "planner/Prefetch.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

using namespace vexor;
using namespace vexor::testing;

namespace {

// Kaltor core: waves below 8192 allocation bytes are small; a play of at
// most 65536 bytes is short.
class FixedWavesTest : public ::testing::Test {
 protected:
  // Every test in this fixture plans for a Kaltor core, so the small and short limits named above
  // apply.
  FixedWavesTest() : b(AwgDeviceType::Kaltor) {}

  // Each wave gets 64 samples. The allocation size is then overwritten, so the small-wave test
  // depends only on this parameter.
  void wave(const std::string& name, uint32_t allocation = 8192) {
    b.addWave(name, 64)->allocationSize = allocation;
  }
  bool fixed(const std::string& name) { return b.table->getWaveformByName(name)->fixedAllocation; }
  // Each call makes a new planner from the current program and runs only the fixed-wave pass.
  void plan() { b.makePlanner().determineFixedWaves(); }

  PlannerBuilder b;
};

TEST_F(FixedWavesTest, SmallWavesAreFixedAndTakeTheFirstPlay) {
  wave("small", 8191);
  wave("large");
  b.program({b.play("small"), b.play("large")});
  plan();
  EXPECT_TRUE(fixed("small"));
  // Not the first play any more, and the short play before it is of a
  // fixed wave, so the walk back reaches the top.
  EXPECT_FALSE(fixed("large"));
}

TEST_F(FixedWavesTest, FirstPlayedWaveIsFixed) {
  wave("first");
  wave("later");
  // The play of "first" lasts 40000 samples, which is long, so the walk back from "later" stops
  // there with false.
  b.program({b.play("first", 40000), b.play("later")});
  plan();
  EXPECT_TRUE(fixed("first"));
  EXPECT_FALSE(fixed("later"));  // behind a long play
}

TEST_F(FixedWavesTest, AlreadyFixedWavesAreNotLookedAt) {
  wave("resident");
  wave("next");
  // Marking the first added wave fixed beforehand makes the pass skip it, so "first play" falls to
  // the next unfixed wave.
  b.manager.waveforms.front()->fixedAllocation = true;
  b.program({b.play("resident", 40000), b.play("next")});
  plan();
  EXPECT_TRUE(fixed("next"));  // still the first play processed
}

TEST_F(FixedWavesTest, ShortPlayOfAReloadableWaveFixesTheNext) {
  wave("first");
  wave("short");
  wave("after");
  b.program({b.play("first", 40000), b.play("short", 100), b.play("after")});
  plan();
  EXPECT_FALSE(fixed("short"));
  EXPECT_TRUE(fixed("after"));
}

TEST_F(FixedWavesTest, ShortPlaysOfFixedWavesAndOtherNodesPassTheWalkOn) {
  wave("first");
  wave("after");
  // The setvar and the second, 10-sample play of the already-fixed "first" neither stop nor decide
  // the walk, so it runs off the top and returns false.
  b.program({b.play("first"), b.setvar(3), b.play("first", 10), b.play("after")});
  plan();
  EXPECT_FALSE(fixed("after"));  // reaches the top
}

TEST_F(FixedWavesTest, LoopsAndBranchesFix) {
  wave("first");
  wave("inLoop");
  wave("inBranch");
  b.program({b.play("first", 40000), b.loop(b.play("inLoop")),
             b.branch({b.chain({b.setvar(2), b.play("inBranch")})})});
  plan();
  EXPECT_TRUE(fixed("inLoop"));
  EXPECT_TRUE(fixed("inBranch"));
}

// A zero play of 200000000 samples is 400 MB long: it must not wrap into a
// short play and let the large wave behind it count as following a short play.
TEST_F(FixedWavesTest, LongPlaysDoNotWrapIntoShortOnes) {
  wave("first");
  wave("reloadable");
  wave("large");
  // A play made without a wave has no device index and so no waveform; it counts for its length
  // only.
  auto zeros = b.node(NodeType::play);
  zeros->length = 200000000;
  b.program({b.play("first", 40000), b.play("reloadable", 10), zeros, b.play("large")});
  plan();
  EXPECT_FALSE(fixed("large"));
}

// The walk back as written: one step at a time from every play.
bool directWalkBack(const WavetableIR& table, const DeviceConstants& c, const NodePtr& play) {
  // Parent links run to the previous node in a chain, or to the loop or branch that holds a
  // chain's first node, so this loop visits every earlier node up to the root.
  for (NodePtr p = play->parent.lock(); p; p = p->parent.lock()) {
    if (p->type == NodeType::loop || p->type == NodeType::branch) return true;
    if (p->type != NodeType::play) continue;
    // The byte count is taken in 64 bits so that a length like 200000000 samples cannot wrap below
    // the short-play limit.
    if (int64_t{c.bitsPerSample} * p->length / 8 > int64_t{c.fixedWaveLineLimit} * c.cacheLineSize) {
      return false;
    }
    // A play without a device index has no wave and so is passed over, like a setvar.
    auto wave = p->deviceIndex >= 0 ? table.getWaveformByName(p->wavesPerDev[0]) : nullptr;
    if (wave && !wave->fixedAllocation) return true;
  }
  return false;
}

void directFixedWaves(const WavetableIR& table, const DeviceConstants& c, const NodePtr& root) {
  // This flag is cleared only after the first play of an unfixed wave, so earlier plays of
  // already-fixed waves do not use up the first-play rule.
  bool firstPlay = true;
  std::vector<NodePtr> stack{root};
  while (!stack.empty()) {
    NodePtr n = stack.back();
    stack.pop_back();
    if (!n) continue;
    auto wave = n->type == NodeType::play && n->deviceIndex >= 0
                    ? table.getWaveformByName(n->wavesPerDev[0]) : nullptr;
    if (wave && !wave->fixedAllocation) {
      // The small-wave and first-play rules are checked before the walk back, so a short-circuit
      // skips the walk for those waves.
      if (wave->allocationSize < 8192 || firstPlay || directWalkBack(table, c, n)) {
        wave->fixedAllocation = true;
      }
      firstPlay = false;
    }
    // Next is pushed first and branches last, so branch chains are popped first, then the loop
    // body, then the rest of the chain; this order decides which play counts as first.
    stack.push_back(n->next);
    if (n->type == NodeType::loop) stack.push_back(n->loop);
    for (const auto& a : n->branches) stack.push_back(a);
  }
}

// Random programs of plays, loops and branches: the same waves are fixed as
// by the direct walk.
TEST(PrefetchFixedWavesTest, MatchesTheDirectWalk) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::string fast, direct;
    // Both runs reseed with the same value, so run 0 (the planner) and run 1 (the reference) build
    // identical waves and programs.
    for (int run = 0; run < 2; ++run) {
      std::mt19937 random(seed);
      PlannerBuilder b(AwgDeviceType::Kaltor);
      for (int w = 0; w < 8; ++w) {
        // About two thirds of the waves are 8192 bytes (not small) and the rest 4096 (small).
        b.addWave("w" + std::to_string(w), 64)->allocationSize = random() % 3 ? 8192 : 4096;
      }
      std::function<NodePtr(int)> chainOf = [&](int depth) {
        NodePtr first, last;
        const int count = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) {
          NodePtr n;
          const unsigned pick = random() % 10;
          if (pick < 5) {
            // The index is taken modulo 9 while only w0 to w7 are added, so some plays name "w8".
            const std::string name = "w" + std::to_string(random() % 9);
            const bool ownLength = random() % 2;
            // An ownLength draw passes 0 as the length; otherwise the length is random below
            // 70000.
            n = b.play(name, ownLength ? 0 : static_cast<int32_t>(random() % 70000));
          } else if (pick < 7) {
            n = b.setvar(1);
          } else if (pick < 8 && depth < 3) {
            n = b.loop(chainOf(depth + 1));
          } else if (depth < 3) {
            n = b.branch({chainOf(depth + 1), chainOf(depth + 1)});
          } else {
            // This is reached only at depth 3, or when pick is 7 or more and depth is 3. It adds a
            // waveless 200000000-sample play that must not wrap into a short one.
            n = b.node(NodeType::play);
            n->length = 200000000;
          }
          appendToChain(first, last, n);
        }
        return first;
      };
      b.program({chainOf(0)});
      Prefetch& planner = b.makePlanner();
      if (run == 0) {
        planner.determineFixedWaves();
      } else {
        directFixedWaves(*b.table, b.constants, b.root);
      }
      std::string& out = run == 0 ? fast : direct;
      // The result is one character per wave, in the order the waves were added, so the two runs
      // compare position by position.
      for (const auto& wave : b.manager.waveforms) out += wave->fixedAllocation ? '1' : '0';
    }
    EXPECT_EQ(fast, direct) << "seed " << seed;
  }
}

TEST(PrefetchFixedWavesTest, MemoryMeasures) {
  struct Case {
    const char* name;
    AwgDeviceType kind;
    int32_t grouping;
    int32_t deviceNumber;
    uint32_t required;
    uint32_t watermark;
  };
  // Core 0 plays a (128 bytes at offset 0) and b (256 bytes at 1024); core 1
  // plays c (512 bytes at 4096).
  const Case cases[] = {
      {"one core", AwgDeviceType::Doravi, 2, 0, 384, 1280},
      {"the other core", AwgDeviceType::Doravi, 2, 1, 512, 4608},
      {"kaltor group plans every core", AwgDeviceType::Kaltor, 2, 0, 512, 4608},
      {"no core", AwgDeviceType::Doravi, 2, -1, 0, 0},
  };
  for (const Case& c : cases) {
    PlannerBuilder b(c.kind);
    b.config.channelGrouping = c.grouping;
    b.config.deviceNumber = c.deviceNumber;
    // Wave addresses are placed 0x1000000 above this offset, so the expected figures are relative
    // offsets. For example, b at 1024 with 256 bytes gives a watermark end of 1280 for core 0, and
    // a + b = 128 + 256 = 384 required.
    b.config.memoryOffset = 0x1000000;
    const std::map<std::string, std::pair<std::size_t, uint32_t>> waves{
        {"a", {64, 0}}, {"b", {128, 1024}}, {"c", {256, 4096}}};
    for (const auto& [name, layout] : waves) {
      b.addWave(name, layout.first)->globalAddress = 0x1000000 + layout.second;
    }
    // The root is replaced with one that carries the case's channel grouping, so plays built below
    // match it.
    b.root = std::make_shared<Node>(NodeType::load, 0, c.grouping);
    // Each play names its wave only in the given core's slot and sets deviceIndex to that core, so
    // a core sees only its own plays.
    auto onCore = [&](const std::string& name, std::size_t core) {
      auto n = std::make_shared<Node>(NodeType::play, b.nextAsmId++, c.grouping);
      n->wavesPerDev.set(core, name);
      n->deviceIndex = static_cast<int32_t>(core);
      return n;
    };
    b.program({onCore("a", 0), onCore("b", 0), onCore("c", 1)});
    Prefetch& planner = b.makePlanner();
    planner.prepareTree(b.root);
    // For the Kaltor group the expected values equal those of the larger core (c: 512 bytes, end
    // 4608), not a sum over cores.
    EXPECT_EQ(planner.getRequiredMemory(), c.required) << c.name;
    EXPECT_EQ(planner.getMemoryHighWatermark(), c.watermark) << c.name;
  }
}

}  // namespace
