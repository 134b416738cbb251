#include "PlannerFixture.h"

#include "eval/Resources.h"
#include "foundation/Exception.h"

#include <gtest/gtest.h>

using namespace vexor;
using namespace vexor::testing;

namespace {

std::string exceptionText(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

// When every wave fits, each is loaded once right after the root, in order
// of first use, and serves all its plays; the loads further down go.
TEST(PrefetchPlaceLoadsTest, LoadsMoveToTheFrontWhenAllWavesFit) {
  PlannerBuilder b;
  b.addWave("a", 64);
  b.addWave("b", 64);
  NodePtr first = b.play("a");
  NodePtr inLoop = b.play("b");
  NodePtr inBranch = b.play("a");
  b.program({first, b.loop(inLoop), b.branch({inBranch, b.play("b")})});
  Prefetch& planner = b.plan();
  EXPECT_TRUE(planner.allLoadsFit());
  EXPECT_TRUE(b.warnings.empty());
  EXPECT_EQ(describe(b.root), "L L:a L:b P:a loop(P:b) branch(P:a | P:b)");
  expectParentsConsistent(b.root);
  NodePtr loadA = b.root->next;
  EXPECT_EQ(first->loadNode.lock(), loadA);
  EXPECT_EQ(inBranch->loadNode.lock(), loadA);
  EXPECT_EQ(loadA->play.size(), 2u);
  EXPECT_EQ(loadA->asmId, 0);
  EXPECT_EQ(planner.existingState(inBranch).cacheAddressReg,
            planner.existingState(loadA).cacheAddressReg);
  EXPECT_EQ(inLoop->loadNode.lock(), loadA->next);
}

// Behind the front loads the cores of a kaltor group synchronise; a single
// second-generation core signals that it is ready; kinds 1 and 4 get
// neither. The node stands right after the last front load.
TEST(PrefetchPlaceLoadsTest, SyncOrReadyNodeBehindTheFrontLoads) {
  const struct {
    AwgDeviceType kind;
    int32_t cores;
    std::string expected;
  } cases[] = {
      {AwgDeviceType::Doravi, 1, "L L:a P:a"},
      {AwgDeviceType::Pinvel, 2, "L L:a P:a"},
      {AwgDeviceType::Kaltor, 1, "L L:a awg_ready P:a"},
      {AwgDeviceType::Kaltor, 2, "L L:a sync_kaltor P:a"},
      {AwgDeviceType::MusaroQa, 1, "L L:a awg_ready P:a"},
      {AwgDeviceType::MusaroSg, 2, "L L:a awg_ready P:a"},
      {AwgDeviceType::MusaroSgNx, 1, "L L:a awg_ready P:a"},
  };
  for (const auto& c : cases) {
    PlannerBuilder b(c.kind);
    b.config.channelGrouping = c.cores;
    b.root = std::make_shared<Node>(NodeType::load, 0, c.cores);
    b.addWave("a", 64);
    b.program({b.play("a")});
    b.plan();
    EXPECT_EQ(describe(b.root), c.expected) << "kind " << static_cast<int>(c.kind);
    expectParentsConsistent(b.root);
  }
  // A program without waves: the node becomes the root's next.
  PlannerBuilder b(AwgDeviceType::MusaroQa);
  b.plan();
  ASSERT_TRUE(b.root->next);
  EXPECT_EQ(b.root->next->type, NodeType::awg_ready);
  EXPECT_EQ(b.root->next->parent.lock(), b.root);
}

// Waves beyond the cache: kinds 1, 4 and 8 stream them with a warning;
// kinds 16 and 32 refuse waves beyond their wave memory.
TEST(PrefetchPlaceLoadsTest, WavesBeyondTheCacheWarnOrFail) {
  const std::string gaps =
      "waveforms are not fitting into cache memory, gapless playback is not guaranteed";
  for (AwgDeviceType kind : {AwgDeviceType::Doravi, AwgDeviceType::MusaroQa}) {
    PlannerBuilder b(kind);
    b.addWave("big", 600000);  // 1.2 MB: beyond both caches
    b.program({b.play("big")});
    b.plan();
    EXPECT_FALSE(b.planner->allLoadsFit());
    EXPECT_EQ(b.warnings, std::vector<std::string>{gaps});
  }
  for (AwgDeviceType kind : {AwgDeviceType::MusaroSg, AwgDeviceType::MusaroSgNx}) {
    PlannerBuilder b(kind);
    b.addWave("a", 64);
    b.addWave("big", 200000);  // 400000 bytes, beyond 0x60000
    b.program({b.play("a"), b.play("big")});
    EXPECT_EQ(exceptionText([&] { b.plan(); }), "waveforms are not fitting into wave memory");
  }
}

// moveLoadsToFront as a walk of the tree per wave, for comparison.
NodePtr directMoveLoadsToFront(Prefetch& p, const AWGCompilerConfig& config, NodePtr start) {
  if (!start || !start->next) return start;
  const auto device = static_cast<std::size_t>(config.deviceNumber);
  for (const auto& wave : p.getUsedWavesForDevice(device)) {
    if (!wave->hasLoad) continue;
    auto load = std::make_shared<Node>(NodeType::load, start->asmId, config.channelGrouping);
    load->wavesPerDev.set(device, wave->name);
    load->deviceIndex = config.deviceNumber;
    p.state(load).cacheAddressReg = AsmRegister(Resources::getRegisterNumber());
    Node::insertBefore(start->next, load);
    start = load;
    std::vector<NodePtr> stack{load->next};
    while (!stack.empty()) {
      NodePtr n = stack.back();
      stack.pop_back();
      if (!n) continue;
      stack.push_back(n->next);
      for (const auto& a : n->branches) stack.push_back(a);
      stack.push_back(n->loop);
      const auto& name = n->deviceIndex >= 0 ? n->wavesPerDev[device] : std::nullopt;
      if (n->type != NodeType::load || name != wave->name) continue;
      for (const auto& entry : n->play) {
        load->play.push_back(entry);
        if (NodePtr play = entry.lock()) {
          play->loadNode = load;
          p.state(play).cacheAddressReg = p.state(load).cacheAddressReg;
        }
      }
      Node::updateParent(n->parent.lock(), n, n->next);
    }
  }
  return start;
}

TEST(PrefetchPlaceLoadsTest, FrontLoadsMatchAWalkPerWaveOnRandomPrograms) {
  for (unsigned seed = 1; seed <= 100; ++seed) {
    std::string plans[2];
    for (int run = 0; run < 2; ++run) {
      std::mt19937 random(seed);
      PlannerBuilder b;
      randomProgram(b, random);
      Prefetch& planner = b.makePlanner();
      planner.preparePlays();
      NodePtr last = run == 0 ? planner.moveLoadsToFront(b.root)
                              : directMoveLoadsToFront(planner, b.config, b.root);
      int position = 0;
      for (NodePtr n = b.root; n && n != last; n = n->next) ++position;
      plans[run] = describeFull(planner, b.root) + " last at " + std::to_string(position);
      expectParentsConsistent(b.root);
    }
    ASSERT_EQ(plans[0], plans[1]) << "seed " << seed;
  }
}

}  // namespace
