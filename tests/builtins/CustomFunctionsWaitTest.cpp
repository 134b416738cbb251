#include "builtins/CustomFunctions.h"

#include "BuiltinTable.h"
#include "ir/Node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexor::testing {
namespace {

using Arguments = CustomFunctions::Arguments;
using Lines = std::vector<std::string>;

// --- Helpers that other handlers share ---------------------------------------

// Only the second generation takes wait cycles, and only from a second
// argument; a value that is no number is refused, not read as one.
TEST(CustomFunctionsWaitTest, WaitCyclesOfACall) {
  struct Case {
    AwgDeviceType kind;
    Arguments args;
    Lines listing;
    std::string failure;
  };
  const Case cases[] = {
      {AwgDeviceType::Kaltor, {text("w"), constant(12)}, {"addi R1, R0, 12", "st R1, 111"}, ""},
      {AwgDeviceType::MusaroQa, {constant(0), cvar(3.7)}, {"addi R1, R0, 3", "st R1, 111"}, ""},
      {AwgDeviceType::MusaroSg, {constant(0), var(7)}, {"st R7, 111"}, ""},
      {AwgDeviceType::Doravi, {constant(0), constant(12)}, {}, ""},
      {AwgDeviceType::Pinvel, {constant(0), text("12abc")}, {}, ""},
      {AwgDeviceType::Kaltor, {constant(0)}, {}, ""},
      {AwgDeviceType::Kaltor, {constant(0), constant(1), constant(2)}, {}, ""},
      {AwgDeviceType::Kaltor, {constant(0), text("12abc")}, {},
       "getFeedback expects a var or const argument"},
      {AwgDeviceType::MusaroSgNx, {constant(0), wave("w")}, {},
       "getFeedback expects a var or const argument"},
  };
  for (const Case& c : cases) {
    BuiltinTable t(c.kind);
    auto result = std::make_shared<EvalResults>();
    EXPECT_EQ(BuiltinTable::failure([&] {
                EXPECT_EQ(t.table->setWaitCyclesReg(c.args, result, t.scope, "getFeedback"), result);
              }),
              c.failure);
    EXPECT_EQ(listingOf(*result), c.listing) << static_cast<int>(c.kind);
  }
}

TEST(CustomFunctionsWaitTest, TimedWaitOfTheSecondGeneration) {
  BuiltinTable t(AwgDeviceType::MusaroQa);
  auto result = t.table->addWaitCycles(10, std::make_shared<EvalResults>(), t.scope);
  EXPECT_EQ(listingOf(*result), (Lines{"addi R1, R0, 10", "st R1, 105"}));
}

// Core kind 2 stores to its sync register; core kind 1 leaves a placeholder
// whose node the planner must find at the end of the result's chain.
TEST(CustomFunctionsWaitTest, SynchronisationPerCoreKind) {
  BuiltinTable kaltor(AwgDeviceType::Kaltor);
  auto stored = kaltor.table->addSyncCommand(std::make_shared<EvalResults>(), kaltor.scope);
  EXPECT_EQ(listingOf(*stored), (Lines{"st R0, 110"}));
  EXPECT_FALSE(stored->node);

  BuiltinTable doravi(AwgDeviceType::Doravi);
  auto placed = doravi.table->addSyncCommand(std::make_shared<EvalResults>(), doravi.scope);
  ASSERT_EQ(placed->asmList.size(), 1u);
  ASSERT_TRUE(placed->node);
  EXPECT_EQ(placed->node, placed->asmList[0].node);
  EXPECT_EQ(placed->node->type, Node::NodeType::sync_doravi);
  auto first = placed->node;
  doravi.table->addSyncCommand(placed, doravi.scope);
  EXPECT_EQ(placed->node, first);
  EXPECT_EQ(first->next, placed->asmList[1].node);

  for (AwgDeviceType kind : {AwgDeviceType::Pinvel, AwgDeviceType::MusaroQa, AwgDeviceType::MusaroSg,
                             AwgDeviceType::MusaroSgNx}) {
    BuiltinTable t(kind);
    auto none = t.table->addSyncCommand(std::make_shared<EvalResults>(), t.scope);
    EXPECT_TRUE(none->asmList.empty());
    EXPECT_FALSE(none->node);
  }
}

}  // namespace
}  // namespace vexor::testing
