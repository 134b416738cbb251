#include "PlannerFixture.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace vexor;
using namespace vexor::testing;

namespace {

using Lines = std::vector<std::string>;

std::string exceptionText(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

TEST(PrefetchPlayTest, PlaysBeyondTheImmediateTakeTheirCountFromARegister) {
  PlannerBuilder b;
  Prefetch& planner = b.makePlanner();
  const AsmRegister wave(5);
  EXPECT_EQ(listing(planner.wvfImpl(wave, 0xFFFFF, false), bareListing), Lines{"wvf R5, R0, 1048575"});
  EXPECT_EQ(listing(planner.wvfImpl(wave, 0xFFFFF, true), bareListing), Lines{"wvfi R5, R0, 1048575"});
  EXPECT_EQ(listing(planner.wvfImpl(wave, 0x100000, false), bareListing),
            (Lines{"addi R1, R0, 0", "addiu R1, R1, 256", "wvf R5, R1, 0"}));
  EXPECT_EQ(listing(planner.wvfRegImpl(wave, AsmRegister(9), false), bareListing),
            (Lines{"addi R2, R9, 0", "ssl R2, R2", "wvf R5, R2, 0"}));
}

// wvfs holds 0xFFFFF samples; a longer dummy play adds the rest in a
// register. Cores of a group spend the same cycles on it: where the rest
// fitted one addi, an addiu of 0 follows.
TEST(PrefetchPlayTest, LongDummyPlaysCountTheRestInARegister) {
  const struct {
    int32_t cores;
    AsmRegister length;
    int32_t samples;
    Lines expected;
  } cases[] = {
      {1, AsmRegister(), 0xFFFFF, {"wvfs 0, R0, 1048575"}},
      {1, AsmRegister(7), 0x100000, {"addi R1, R7, 1", "wvfs 0, R1, 1048575"}},
      {1, AsmRegister(), 0x100000, {"addi R1, R0, 1", "wvfs 0, R1, 1048575"}},
      {2, AsmRegister(), 0x100000, {"addi R1, R0, 1", "addiu R1, R1, 0", "wvfs 0, R1, 1048575"}},
      {2, AsmRegister(7), 0x100000, {"addi R1, R7, 1", "wvfs 0, R1, 1048575"}},
      {2, AsmRegister(), 0x200000, {"addi R1, R0, 1", "addiu R1, R1, 256", "wvfs 0, R1, 1048575"}},
  };
  for (const auto& c : cases) {
    PlannerBuilder b(AwgDeviceType::MusaroSg);
    b.config.channelGrouping = c.cores;
    b.root = std::make_shared<Node>(NodeType::load, 0, c.cores);
    Prefetch& planner = b.makePlanner();
    EXPECT_EQ(listing(planner.wvfs(Assembler::PLAY_DUMMY, c.length, c.samples), bareListing), c.expected)
        << c.cores << " cores, " << c.samples;
  }
}

TEST(PrefetchPlayTest, PrefetchesAreClampedToWhatOnePrfMoves) {
  const struct {
    AwgDeviceType kind;
    uint32_t bytes;
    uint32_t clamped;
  } cases[] = {
      {AwgDeviceType::Doravi, 0xFFFFF, 0xFFFFF},      {AwgDeviceType::Doravi, 0x200000, 0xFFFFF},
      {AwgDeviceType::Kaltor, 100, 4096},             {AwgDeviceType::Kaltor, 5000, 8192},
      {AwgDeviceType::Kaltor, 0x200000, 8192},        {AwgDeviceType::MusaroSg, 100, 100},
      {AwgDeviceType::MusaroSg, 0x200000, 4096 * 104},
  };
  for (const auto& c : cases) {
    PlannerBuilder b(c.kind);
    EXPECT_EQ(b.makePlanner().clampToCache(c.bytes), c.clamped)
        << "kind " << static_cast<int>(c.kind) << ", " << c.bytes;
  }
}

// A play streamed through a double buffer of 2 x 33344 bytes sized for 6
// chunks, by a play shorter than the one the slot was sized for (as when
// one load serves indexed plays of different lengths).
class SplitPlayTest : public ::testing::Test {
 protected:
  SplitPlayTest() {
    b.addWave("a", 100000)->globalAddress = 4096;
    load = b.node(NodeType::load, "a");
    play = b.play("a");
    play->config.channelMask = 1;
    play->loadNode = load;
    b.program({load, play});
    Prefetch& planner = b.makePlanner();
    auto slot = std::make_shared<Cache::Pointer>();
    slot->size = 66688;
    slot->toggleMask = ~uint32_t{33344};
    slot->chunkCount = 6;
    planner.state(load).cachePointer = slot;
    planner.state(load).waveAddressReg = AsmRegister(50);
    planner.state(play).cacheAddressReg = AsmRegister(51);
  }

  PlannerBuilder b;
  NodePtr load;
  NodePtr play;
};

TEST_F(SplitPlayTest, AShorterPlayStreamsTheWholeChunksItHasThenItsRest) {
  play->length = 40000;  // 80000 bytes: 2 chunks and 13312
  const Lines expected = {
      "addi R1, R0, 70784", "addi R2, R51, 0", "addi R3, R50, 0",
      "play0:", "wvf R2, R0, 33344", "xnori R2, R2, -33345",
      "addi R3, R3, 33344", "addi R4, R3, 1", "subr R4, R1",
      "prf R3, R2, 33344", "wprf", "brgz R4, last1", "brz R0, play0",
      "last1:", "wvf R2, R0, 13312", "xnori R2, R2, -33345", "done2:"};
  EXPECT_EQ(listing(b.planner->splitPlay(play), bareListing), expected);
}

TEST_F(SplitPlayTest, APlayShorterThanAHalfBufferIsOnePlay) {
  play->length = 10000;  // 20000 bytes, all fetched by the load
  EXPECT_EQ(listing(b.planner->splitPlay(play), bareListing), Lines{"wvf R51, R0, 20000"});
}

TEST_F(SplitPlayTest, ByteCountsBeyondTwoGibibytesAreRefused) {
  play->length = 1 << 30;
  b.table->getWaveformByName(std::string("a"))->signal.channels = 2;
  EXPECT_EQ(exceptionText([&] { b.planner->splitPlay(play); }),
            "prefetch Error: a play of 4294967296 bytes is out of range (at most 2147483647 bytes)");
}

// A dummy play of L samples plays zeros of ceil(L' x 16 / 8) bytes (L' its
// length in whole granules), counted in 64 bits: from 2^27 samples the
// count no longer fits 32-bit arithmetic, and from 2^30 not the play.
TEST(PrefetchPlayTest, DummyPlayCountsAreExactOrRefused) {
  const struct {
    AwgDeviceType kind;
    int32_t rate;
    int32_t length;
    Lines expected;
  } cases[] = {
      {AwgDeviceType::MusaroQa, 0, 1 << 27,
       {"addi R1, R0, 0", "addiu R1, R1, 65536", "wvf R0, R1, 0"}},  // 2^28 bytes
      {AwgDeviceType::MusaroQa, 0, 3, {"wvfe R0, 64"}},
      {AwgDeviceType::MusaroSg, 2, 1 << 27,
       {"addi R1, R0, 0", "addiu R1, R1, 65536", "wvf R0, R1, 0"}},
      // At the default rate kind 16 plays it with wvfs: 2^27 - 0xFFFFF + 0xFFFFF.
      {AwgDeviceType::MusaroSg, 0, 1 << 27,
       {"addi R1, R0, 1", "addiu R1, R1, 32512", "wvfs 0, R1, 1048575"}},
  };
  for (const auto& c : cases) {
    PlannerBuilder b(c.kind);
    NodePtr dummy = b.play("");
    dummy->config.dummy = true;
    dummy->config.rate = c.rate;
    dummy->length = c.length;
    b.program({dummy});
    const Lines lines = b.emit();
    EXPECT_EQ(Lines(lines.end() - 1 - static_cast<long>(c.expected.size()), lines.end() - 1),
              c.expected)
        << "kind " << static_cast<int>(c.kind) << ", rate " << c.rate;
  }
  PlannerBuilder b(AwgDeviceType::MusaroQa);
  NodePtr dummy = b.play("");
  dummy->config.dummy = true;
  dummy->length = 1 << 30;
  b.program({dummy});
  EXPECT_EQ(exceptionText([&] { b.emit(); }),
            "prefetch Error: a play of 2147483648 bytes is out of range (at most 2147483647 bytes)");
}

TEST(PrefetchPlayTest, UsedChannelsAreTheOutputsAnyWordLeavesUnsuppressed) {
  PlannerBuilder b;
  b.addWave("a", 64);
  NodePtr first = b.play("a");
  first->config.channelMask = 1;
  first->config.suppress = 0x3;
  NodePtr second = b.play("a");
  second->config.channelMask = 1;
  second->config.suppress = 0x5;
  second->config.is4Channel = true;
  b.program({first, second});
  b.emit();
  EXPECT_EQ(static_cast<uint32_t>(b.planner->getUsedChannels()), 0xFFFFFFFEu);
  EXPECT_TRUE(b.planner->getUsedFourChannelMode());

  PlannerBuilder c;
  c.addWave("a", 64);
  c.program({c.play("a")});
  c.emit();  // the global word at the root counts
  EXPECT_EQ(c.planner->getUsedChannels(), -1);
  EXPECT_FALSE(c.planner->getUsedFourChannelMode());
}

// --- Whether a play needs its own configuration word ------------------------

// The configurations of the random trees below: A and A' are the same word
// (hold is ignored at the default rate), D and D' are not.
PlayConfig configNumbered(unsigned n) {
  PlayConfig c;
  c.channelMask = 1;
  switch (n % 5) {
    case 1: c.channelMask = 3; break;  // B
    case 2: c.hold = true; break;      // A'
    case 3: c.rate = 2; break;         // D
    case 4: c.rate = 2; c.hold = true; break;  // D'
    default: break;                    // A
  }
  return c;
}

// needsNewCwvf as a direct climb, for comparison: back to the nearest play
// (or must-run loop reached from behind) through every loop, then the link
// that opens the node's chain. A climb that runs out answers true.
class DirectCwvf {
 public:
  explicit DirectCwvf(bool wvfsPlay) : wvfsPlay(wvfsPlay) {}

  bool needsNew(const NodePtr& node) const {
    const PlayConfig& c = node->config;
    const bool defaultRate = c.rate == 0 || (c.rate == -1 && node->globalRate <= 0);
    if (node->type == NodeType::play && (c.dummy || c.hold) && defaultRate && wvfsPlay) return false;
    NodePtr p0 = node->parent.lock();
    NodePtr cur = node;
    bool remember = false;
    NodePtr stopped;
    for (NodePtr x = p0; x; cur = x, x = x->parent.lock()) {
      if (x->type == NodeType::play) {
        stopped = x;
        break;
      }
      if (x->type == NodeType::loop) {
        if (differs(x, node)) return true;
        if (x->loop != cur) {
          if (x->loopBodyRunsAtLeastOnce) {
            stopped = x;
            break;
          }
          remember = true;
        }
      }
    }
    if (stopped && remember && differs(stopped, node)) return true;
    if (!p0) return true;
    if (p0->next == node) return differs(p0, node);
    if (p0->loop == node) {
      if (differs(p0, node)) return true;
      NodePtr pp = p0->parent.lock();
      if (pp && pp->next == p0) return differs(pp, node);
      return needsNew(p0);  // the loop opens a body or alternative itself
    }
    if (std::find(p0->branches.begin(), p0->branches.end(), node) == p0->branches.end()) return true;
    for (NodePtr x = p0;;) {
      NodePtr p = x->parent.lock();
      if (!p) return true;
      if (p->next == x) return differs(p, node);
      if (p->loop == x) {
        if (differs(p, node)) return true;
        NodePtr pp = p->parent.lock();
        return pp ? differs(pp, node) : true;
      }
      x = p;
    }
  }

 private:
  static bool differs(const NodePtr& a, const NodePtr& b) { return a->currentCwvf != b->currentCwvf; }
  bool wvfsPlay;
};

// Random chains of dummy plays (so no load is needed), other nodes, loops
// and branches, each node with a random configuration in force.
NodePtr randomChain(PlannerBuilder& b, std::mt19937& random, int depth) {
  NodePtr first;
  NodePtr last;
  const int count = 1 + static_cast<int>(random() % 5);
  for (int i = 0; i < count; ++i) {
    NodePtr n;
    const unsigned pick = random() % 10;
    if (pick < 4 || depth >= 3) {
      n = b.play("");
      n->config = configNumbered(random());
      n->config.dummy = true;
    } else if (pick < 6) {
      n = b.node(NodeType::rate);
    } else if (pick < 8) {
      n = b.loop(randomChain(b, random, depth + 1));
      n->loopBodyRunsAtLeastOnce = random() % 2 == 0;
    } else {
      std::vector<NodePtr> alternatives;
      const unsigned count = 1 + random() % 3;
      for (unsigned a = 0; a < count; ++a) {
        alternatives.push_back(randomChain(b, random, depth + 1));
      }
      n = b.branch(alternatives);
    }
    n->currentCwvf = configNumbered(random());
    appendToChain(first, last, n);
  }
  return first;
}

// The emission asks needsNewCwvf for every play with the climbs it made
// before; the words it emits match the direct climb.
TEST(PrefetchPlayTest, ConfigurationWordsMatchTheDirectClimbOnRandomTrees) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    PlannerBuilder b;
    b.program({randomChain(b, random, 0)});
    b.root->currentCwvf = configNumbered(random());
    b.makePlanner();
    const Lines lines = listing(b.planner->fillInPlaceholders(b.placeholderList()), bareListing);
    const DirectCwvf direct(false);
    for (const NodePtr& n : allNodes(b.root)) {
      if (n->type != NodeType::play) continue;
      auto at = std::find(lines.begin(), lines.end(), "#" + std::to_string(n->asmId));
      ASSERT_NE(at, lines.end());
      ASSERT_GE(at - lines.begin(), 2);
      const bool word = (at - 2)->rfind("cwvf", 0) == 0;
      EXPECT_EQ(word, direct.needsNew(n)) << "seed " << seed << ", node " << n->asmId;
      EXPECT_EQ(b.planner->needsNewCwvf(n), direct.needsNew(n)) << "seed " << seed;
    }
  }
}

TEST(PrefetchPlayTest, ConfigurationWordsAtTheStartOfBodiesAndAlternatives) {
  PlannerBuilder b;
  const PlayConfig a = configNumbered(0);
  const PlayConfig other = configNumbered(1);
  NodePtr inBody = b.play("");
  NodePtr inAlternative = b.play("");
  NodePtr loop = b.loop(inBody);
  NodePtr branch = b.branch({inAlternative});
  NodePtr before = b.node(NodeType::rate);
  b.program({before, loop, branch});
  Prefetch& planner = b.makePlanner();
  for (const NodePtr& n : allNodes(b.root)) n->currentCwvf = a;
  // The configuration before the loop holds at the start of its body, and
  // the one before the branch at the start of each alternative.
  EXPECT_FALSE(planner.needsNewCwvf(inBody));
  EXPECT_FALSE(planner.needsNewCwvf(inAlternative));
  before->currentCwvf = other;
  EXPECT_TRUE(planner.needsNewCwvf(inBody));
  loop->currentCwvf = other;  // after the loop: what its body left
  EXPECT_TRUE(planner.needsNewCwvf(inAlternative));
  // A default-rate hold or dummy play where the core plays it with wvfs.
  PlannerBuilder c(AwgDeviceType::MusaroSg);
  NodePtr hold = c.play("");
  hold->config.hold = true;
  hold->config.rate = -1;
  c.program({hold});
  hold->currentCwvf = other;
  EXPECT_FALSE(c.makePlanner().needsNewCwvf(hold));
  // A node without a parent has nothing before it to rely on.
  EXPECT_TRUE(c.planner->needsNewCwvf(b.play("")));
}

}  // namespace
