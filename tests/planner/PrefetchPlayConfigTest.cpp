#include "PlannerFixture.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

using namespace vexor;
using namespace vexor::testing;

namespace {

PlayConfig mono(uint32_t suppress = 0) {
  PlayConfig c;
  c.channelMask = 1;
  c.suppress = suppress;
  return c;
}

class PlayConfigTest : public ::testing::Test {
 protected:
  explicit PlayConfigTest(AwgDeviceType kind = AwgDeviceType::Doravi) : b(kind) {}

  NodePtr play(const PlayConfig& c = mono()) {
    NodePtr n = b.play("");
    n->config = c;
    return n;
  }
  NodePtr precomp(uint32_t flags) {
    NodePtr n = b.node(NodeType::setprecomp);
    n->defaultPrecompFlags = flags;
    return n;
  }
  // The pass as the load placement runs it.
  std::string run() {
    Prefetch& planner = b.makePlanner();
    b.root->currentCwvf = b.root->config;
    try {
      planner.optimizeCwvf(b.root);
    } catch (const VXAWGCompilerException& e) {
      return e.what();
    }
    return "";
  }

  PlannerBuilder b;
};

TEST_F(PlayConfigTest, DefaultRatesTakeTheGlobalRateAndFlagsAreStamped) {
  NodePtr before = play();
  before->config.rate = -1;
  NodePtr rate = b.node(NodeType::rate);
  rate->globalRate = 3;
  NodePtr after = play();
  after->config.rate = -1;
  b.program({before, rate, precomp(2), after});
  EXPECT_EQ(run(), "");
  EXPECT_EQ(before->config.rate, -1);  // the root's global rate: the device default
  EXPECT_EQ(after->config.rate, 3);
  EXPECT_EQ(after->globalRate, 3);
  EXPECT_EQ(after->config.precompFlags, 2u);
  EXPECT_EQ(after->currentCwvf, after->config);
}

TEST_F(PlayConfigTest, OneConfigurationServesTheProgramUntilAnotherPlays) {
  NodePtr first = play();
  NodePtr second = play();
  second->config.now = true;
  b.program({first, second});
  EXPECT_EQ(run(), "");
  EXPECT_TRUE(b.planner->hasGlobalConfig());
  EXPECT_EQ(b.planner->getGlobalConfigNode(), first);

  b.program({play(mono(1)), play()});  // another suppress: no single configuration, for good
  EXPECT_EQ(run(), "");
  EXPECT_FALSE(b.planner->hasGlobalConfig());
}

// Where the core plays a default-rate dummy with wvfs, the play leaves the
// configuration in force alone and takes no part in the global one.
TEST(PlayConfigKindsTest, DummyPlaysAtTheDefaultRate) {
  for (AwgDeviceType kind : {AwgDeviceType::Doravi, AwgDeviceType::MusaroSg}) {
    PlannerBuilder b(kind);
    NodePtr first = b.play("");
    first->config = mono();
    NodePtr dummy = b.play("");
    dummy->config.dummy = true;
    dummy->config.channelMask = 1;
    dummy->config.suppress = 5;
    b.program({first, dummy});
    Prefetch& planner = b.makePlanner();
    b.root->currentCwvf = b.root->config;
    planner.optimizeCwvf(b.root);
    const bool wvfs = kind == AwgDeviceType::MusaroSg;
    EXPECT_EQ(dummy->currentCwvf, wvfs ? first->config : dummy->config);
    EXPECT_EQ(planner.hasGlobalConfig(), wvfs);
  }
}

// The load placement leaves the pass out for a tree without plays whose
// nodes hold the state they were made with; a node that holds another (a
// list read back may give it one) is still given the state in force, down
// to the fields that need no new word.
TEST(PlayConfigKindsTest, TreesWithoutPlaysKeepOrTakeTheStateInForce) {
  for (const bool departs : {false, true}) {
    PlannerBuilder b(AwgDeviceType::Doravi);
    NodePtr set = b.node(NodeType::setvar);
    NodePtr other = b.node(NodeType::setvar);
    if (departs) other->config.now = true;
    b.program({set, b.branch({other}), b.node(NodeType::setvar)});
    b.plan();
    for (const NodePtr& node : {set, other}) {
      EXPECT_FALSE(node->config.now);
      EXPECT_EQ(node->globalRate, -1);
      EXPECT_EQ(node->config.channelMask, PlayConfig().channelMask);
      EXPECT_EQ(node->currentCwvf, PlayConfig());
    }
  }
}

TEST_F(PlayConfigTest, BranchesKeepTheConfigurationTheirAlternativesAgreeOn) {
  NodePtr same = b.branch({play(), play()});
  NodePtr differ = b.branch({play(), play(mono(1))});
  NodePtr skippable = b.branch({play(mono(1))});
  skippable->branchMaySkipAllBodies = true;
  NodePtr table = b.node(NodeType::table);
  table->config = mono(7);
  NodePtr opensWithTable = b.branch({table});
  b.program({play(), same, differ, play(), skippable, opensWithTable});
  EXPECT_EQ(run(), "");
  EXPECT_EQ(same->currentCwvf, mono());
  EXPECT_EQ(differ->currentCwvf, PlayConfig());  // unset: the next play needs a word
  // Control may pass with the configuration from before the branch, which
  // the alternative changes.
  EXPECT_EQ(skippable->currentCwvf, PlayConfig());
  EXPECT_EQ(table->currentCwvf, mono(7));  // an alternative's first table keeps its own
}

TEST_F(PlayConfigTest, FlagsThatDifferBetweenAlternativesAreRefused) {
  b.program({b.branch({b.chain({precomp(1), play()}), play()}), play()});
  EXPECT_EQ(run(), "final value of precompensation flags must be consistent in all branches");
}

TEST_F(PlayConfigTest, FlagsSetAgainAfterTheBranchAreAccepted) {
  b.program({b.branch({b.chain({precomp(1), play()}), play()}), precomp(2), play()});
  EXPECT_EQ(run(), "");
}

TEST_F(PlayConfigTest, FlagsChangedByALoopBodyAreRefused) {
  b.program({b.loop(b.chain({play(), precomp(1)})), precomp(0), play()});
  EXPECT_EQ(run(), "precompensation flags are indeterminate after loop execution");
}

TEST_F(PlayConfigTest, FlagsSetOnBothSidesOfALoopAreAccepted) {
  NodePtr loop = b.loop(b.chain({precomp(1), play()}));
  b.program({loop, precomp(0), play()});
  EXPECT_EQ(run(), "");
  EXPECT_EQ(loop->defaultPrecompFlags, 0u);
}

}  // namespace
