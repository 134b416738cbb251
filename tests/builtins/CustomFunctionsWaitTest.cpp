/*
 * Drives the wait, trigger, timing and synchronisation built-ins of CustomFunctions through a
 * BuiltinTable fixture built for one device kind, and compares the assembly listing, returned
 * values, warnings and refusal messages with exact expectations. Most tests are tables of cases
 * run in a loop. Each case gets a fresh BuiltinTable, so register numbering, labels and
 * trigger-kind state start anew. The last check of the trigger-word test, the trigger-mixing test
 * and the timing test reuse one table on purpose, to see that state carry over between calls.
 * setWaitCyclesReg, addWaitCycles and addSyncCommand are called directly on the table, while the
 * built-ins go through call, listing and failureOf by name.
 */
#include "builtins/CustomFunctions.h"

#include "BuiltinTable.h"
#include "ir/Node.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace vexor::testing {
namespace {

using Arguments = CustomFunctions::ArgumentList;
using Lines = std::vector<std::string>;

// --- Helpers that other handlers share ---------------------------------------

// Only the second generation takes wait cycles, and only from a second
// argument; a value that is no number is refused, not read as one.
TEST(CustomFunctionsWaitTest, WaitCyclesOfACall) {
  // Holds one device kind, the argument list handed to setWaitCyclesReg, the expected listing and
  // the expected failure text; an empty failure means the call must succeed.
  struct Case {
    AwgDeviceType kind;
    Arguments args;
    Lines listing;
    std::string failure;
  };
  // The first argument is not inspected, since Kaltor accepts text there. A cvar of 3.7 is
  // truncated to 3, and a register value is stored straight from its register. Doravi and Pinvel
  // emit nothing and do not refuse even non-numeric text. Argument counts other than two emit
  // nothing. Non-numeric text or a wave in second place is refused with a message that starts with
  // the name given, here getFeedback.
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
    // The case's index, found by pointer difference into the array, is attached to every failure
    // message raised in this iteration.
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    BuiltinTable t(c.kind);
    // A fresh result for each case, so listings never accumulate across cases.
    auto result = std::make_shared<EvalResults>();
    // BuiltinTable::failure runs the lambda and yields the refusal text, empty when nothing was
    // refused. The inner check demands that setWaitCyclesReg hand back the very result object it
    // was given, not a new one.
    EXPECT_EQ(BuiltinTable::failure([&] {
                EXPECT_EQ(t.table->setWaitCyclesReg(c.args, result, t.scope, "getFeedback"), result);
              }),
              c.failure);
    // The listing is checked even for refused cases, which must leave it empty.
    EXPECT_EQ(listingOf(*result), c.listing) << static_cast<int>(c.kind);
  }
}

TEST(CustomFunctionsWaitTest, TimedWaitOfTheSecondGeneration) {
  // addWaitCycles takes a plain integer count and writes it through R1 to a different store
  // address than setWaitCyclesReg uses (105 rather than 111).
  BuiltinTable t(AwgDeviceType::MusaroQa);
  auto result = t.table->addWaitCycles(10, std::make_shared<EvalResults>(), t.scope);
  EXPECT_EQ(listingOf(*result), (Lines{"addi R1, R0, 10", "st R1, 105"}));
}

// Core kind 2 stores to its sync register; core kind 1 leaves a placeholder
// whose node the planner must find at the end of the result's chain.
TEST(CustomFunctionsWaitTest, SynchronisationPerCoreKind) {
  // Kaltor's sync is a single store from R0 and adds nothing to the result's node chain.
  BuiltinTable kaltor(AwgDeviceType::Kaltor);
  auto stored = kaltor.table->addSyncCommand(std::make_shared<EvalResults>(), kaltor.scope);
  EXPECT_EQ(listingOf(*stored), (Lines{"st R0, 110"}));
  EXPECT_FALSE(stored->chain.head());

  BuiltinTable doravi(AwgDeviceType::Doravi);
  auto placed = doravi.table->addSyncCommand(std::make_shared<EvalResults>(), doravi.scope);
  // Doravi's sync emits one listing entry that carries a node; that node must be the chain head
  // and have the sync_doravi type.
  ASSERT_EQ(placed->asmList.size(), 1u);
  ASSERT_TRUE(placed->chain.head());
  EXPECT_EQ(placed->chain.head(), placed->asmList[0].node);
  EXPECT_EQ(placed->chain.head()->type, Node::NodeType::sync_doravi);
  // A second sync on the same result appends: the head stays the first node, and the first node's
  // next points at the second entry's node, so the chain follows listing order.
  auto first = placed->chain.head();
  doravi.table->addSyncCommand(placed, doravi.scope);
  EXPECT_EQ(placed->chain.head(), first);
  EXPECT_EQ(first->next, placed->asmList[1].node);

  // The remaining kinds accept sync silently, producing neither a listing nor a node.
  for (AwgDeviceType kind : {AwgDeviceType::Pinvel, AwgDeviceType::MusaroQa, AwgDeviceType::MusaroSg,
                             AwgDeviceType::MusaroSgNx}) {
    BuiltinTable t(kind);
    auto none = t.table->addSyncCommand(std::make_shared<EvalResults>(), t.scope);
    EXPECT_TRUE(none->asmList.empty());
    EXPECT_FALSE(none->chain.head());
  }
}

// --- Cycle waits -------------------------------------------------------------

const Lines sixNops(6, "nop");

TEST(CustomFunctionsWaitTest, CycleWaitsPerGeneration) {
  // Holds a device kind, the single cycle argument passed to wait, and the expected listing.
  struct Case {
    AwgDeviceType kind;
    EvalResultValue cycles;
    Lines listing;
  };
  // NaN is passed as a constant count, and on MusaroSgNx it must yield no instructions.
  const double nan = std::nan("");
  // Worked numbers for Doravi: an overhead of 6 is taken off a constant count, so 7 leaves 1 in
  // R2, while 0 and 0.9 emit nothing. Pinvel instead spells out a count of 6 as six nops. The
  // other kinds store the count unchanged, from an immediate or directly from its register.
  // Arguments marked eARG emit nothing, whatever their value.
  const Case cases[] = {
      {AwgDeviceType::Doravi, constant(0), {}},
      {AwgDeviceType::Doravi, constant(0.9), {}},
      {AwgDeviceType::Pinvel, constant(6), sixNops},
      {AwgDeviceType::Doravi, constant(7),
       {"addi R1, R0, 0", "addiu R1, R1, 131072", "addi R2, R0, 1", "st R2, 26", "wtrig R1, R1"}},
      // No overhead is taken from a count in a register.
      {AwgDeviceType::Doravi, var(9),
       {"addi R1, R0, 0", "addiu R1, R1, 131072", "st R9, 26", "wtrig R1, R1"}},
      // From 2^31 the count reads as a negative integer; the overhead is
      // taken in unsigned 32 bits.
      {AwgDeviceType::Doravi, constant(2147483648.0),
       {"addi R1, R0, 0", "addiu R1, R1, 131072", "addi R2, R0, 4090", "addiu R2, R2, 524287",
        "st R2, 26", "wtrig R1, R1"}},
      {AwgDeviceType::Kaltor, constant(1000), {"addi R1, R0, 1000", "st R1, 105"}},
      {AwgDeviceType::MusaroQa, cvar(0), {"addi R1, R0, 0", "st R1, 105"}},
      {AwgDeviceType::MusaroSg, var(9), {"st R9, 105"}},
      {AwgDeviceType::MusaroSgNx, constant(nan), {}},
      // A parameter of a function checked at its definition.
      {AwgDeviceType::Doravi, constant(-3, VarSubType::eARG), {}},
      {AwgDeviceType::Kaltor, var(9, VarSubType::eARG), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    BuiltinTable t(c.kind);
    // wait goes through the name lookup like any script call, with one argument.
    auto result = t.call("wait", {c.cycles});
    // Every accepted wait yields exactly one value, of void type, whatever listing it produced.
    ASSERT_EQ(result->values.size(), 1u);
    EXPECT_EQ(result->values[0].varType, VarType::eVOID);
    // The kind and cycle count are streamed into the message so that a mismatch names its case.
    EXPECT_EQ(listingOf(*result), c.listing) << static_cast<int>(c.kind) << " " << c.cycles.value.toDouble();
  }
}

TEST(CustomFunctionsWaitTest, CycleWaitRefusalsAndWarnings) {
  // Both core kinds give the same refusals, with identical wording.
  for (AwgDeviceType kind : {AwgDeviceType::Doravi, AwgDeviceType::Kaltor}) {
    BuiltinTable t(kind);
    // A negative constant is refused with its own message; a wrong argument count and a text
    // argument share one message.
    EXPECT_EQ(t.failureOf("wait", {constant(-1)}), "wait expects a positive argument @0");
    EXPECT_EQ(t.failureOf("wait"), "function 'wait' expects a single const, cvar or var argument");
    EXPECT_EQ(t.failureOf("wait", {constant(1), constant(2)}),
              "function 'wait' expects a single const, cvar or var argument");
    EXPECT_EQ(t.failureOf("wait", {text("5")}), "function 'wait' expects a single const, cvar or var argument");
    // A boolean subtype is still taken as a count. It produces the full sequence, two lines on
    // Kaltor and five on Doravi just as for a plain constant, and a warning is recorded.
    EvalResultValue logical = constant(1000);
    logical.subType = VarSubType::eBOOL;
    EXPECT_EQ(t.listing("wait", {logical}).size(), kind == AwgDeviceType::Kaltor ? 2u : 5u);
    EXPECT_EQ(t.warnings, Lines{"function 'wait' called with logical value instead of cycle count"});
  }
}

// --- Waits on trigger sources ---------------------------------------------------

TEST(CustomFunctionsWaitTest, TriggerWaitSequences) {
  struct Case {
    AwgDeviceType kind;
    const char* name;
    Arguments args;
    Lines listing;
  };
  // Masks derived from indices: waitDigTrigger input 1 gives 4 and input 2 gives 8 on Doravi and
  // Pinvel. When its second argument is 0, wtrig compares against R0 instead of reusing the mask.
  // waitAnaTrigger loads its level into its own register: with index 2 and level 1 it loads 2, and
  // with level 0 it loads 0. Kaltor picks a store address by index, so waitCntTrigger 0 gives 90
  // and 1 gives 91.
  const Case cases[] = {
      {AwgDeviceType::Doravi, "waitTrigger", {constant(5), cvar(5)}, {"addi R1, R0, 5", "wtrig R1, R1"}},
      {AwgDeviceType::Pinvel, "waitTrigger", {constant(5), constant(1)},
       {"addi R1, R0, 5", "addi R2, R0, 1", "wtrig R1, R2"}},
      {AwgDeviceType::Doravi, "waitAnaTrigger", {constant(2), constant(1)},
       {"addi R1, R0, 2", "addi R2, R0, 2", "wtrig R1, R2"}},
      {AwgDeviceType::Doravi, "waitAnaTrigger", {constant(1), constant(0)},
       {"addi R1, R0, 1", "addi R2, R0, 0", "wtrig R1, R2"}},
      {AwgDeviceType::Doravi, "waitDigTrigger", {constant(1), constant(1)}, {"addi R1, R0, 4", "wtrig R1, R1"}},
      {AwgDeviceType::Pinvel, "waitDigTrigger", {constant(2), constant(0)}, {"addi R1, R0, 8", "wtrig R1, R0"}},
      {AwgDeviceType::MusaroSg, "waitDigTrigger", {constant(2)}, {"st R0, 67"}},
      {AwgDeviceType::Kaltor, "waitDigTrigger", {cvar(1)}, {"st R0, 66"}},
      {AwgDeviceType::Doravi, "waitDIOTrigger", {}, {"addi R1, R0, 0", "addiu R1, R1, 65536", "wtrig R1, R1"}},
      {AwgDeviceType::MusaroQa, "waitDIOTrigger", {}, {"st R0, 92"}},
      {AwgDeviceType::Pinvel, "waitTlinkTrigger", {}, {"addi R1, R0, 0", "addiu R1, R1, 65536", "wtrig R1, R1"}},
      {AwgDeviceType::Kaltor, "waitTlinkTrigger", {}, {"st R0, 92"}},
      {AwgDeviceType::MusaroQa, "waitTlinkTrigger", {}, {"st R0, 89"}},
      {AwgDeviceType::MusaroSgNx, "waitTlinkTrigger", {}, {"st R0, 89"}},
      {AwgDeviceType::Kaltor, "waitCntTrigger", {constant(0)}, {"st R0, 90"}},
      {AwgDeviceType::Kaltor, "waitCntTrigger", {constant(1)}, {"st R0, 91"}},
      {AwgDeviceType::Doravi, "waitDemodOscPhase", {constant(3)}, {"addi R1, R0, 64", "wtrig R1, R1"}},
      {AwgDeviceType::Kaltor, "waitSineOscPhase", {constant(1)}, {"st R0, 68"}},
      {AwgDeviceType::Kaltor, "waitSineOscPhase", {constant(2)}, {"st R0, 69"}},
      {AwgDeviceType::MusaroSg, "waitSineOscPhase", {}, {"st R0, 68"}},
      {AwgDeviceType::Doravi, "waitDemodSample", {constant(1)},
       {"addi R1, R0, 8192", "addi R2, R0, 8192", "addi R3, R0, 0", "wtrig R1, R2", "wtrig R1, R3"}},
      {AwgDeviceType::Kaltor, "waitWave", {}, {"wwvf"}},
      // wwvfq shares its word with wprf, whose name the listing shows.
      {AwgDeviceType::Kaltor, "waitPlayQueueEmpty", {}, {"wprf"}},
      // A parameter that a function's definition check reads as 0 is not
      // checked, and the wait is left out.
      {AwgDeviceType::Doravi, "waitAnaTrigger", {constant(0, VarSubType::eARG), constant(1)}, {}},
      {AwgDeviceType::Doravi, "waitDigTrigger", {constant(0, VarSubType::eARG), constant(1)}, {}},
      {AwgDeviceType::MusaroSg, "waitDigTrigger", {constant(0, VarSubType::eARG)}, {}},
      {AwgDeviceType::Doravi, "waitDemodOscPhase", {constant(0, VarSubType::eARG)}, {}},
      {AwgDeviceType::Kaltor, "waitSineOscPhase", {constant(0, VarSubType::eARG)}, {}},
      {AwgDeviceType::Doravi, "waitDemodSample", {constant(0, VarSubType::eARG)}, {}},
  };
  // Each case builds its own table, so register numbering restarts at R1.
  for (const Case& c : cases) {
    BuiltinTable t(c.kind);
    auto result = t.call(c.name, c.args);
    EXPECT_EQ(listingOf(*result), c.listing) << c.name << " on " << static_cast<int>(c.kind);
    // Every trigger wait returns one void value, including the cases that emit nothing.
    ASSERT_EQ(result->values.size(), 1u) << c.name;
    EXPECT_EQ(result->values[0].varType, VarType::eVOID) << c.name << " on " << static_cast<int>(c.kind);
  }
}

TEST(CustomFunctionsWaitTest, TriggerWaitRefusals) {
  // Holds the device kind, built-in name, arguments and exact refusal text.
  struct Case {
    AwgDeviceType kind;
    const char* name;
    Arguments args;
    const char* failure;
  };
  // Each message is compared in full, so wording that differs between kinds for the same rule,
  // such as "must be 1 or 2" against "must be either 1 or 2", is pinned as it stands.
  const Case cases[] = {
      {AwgDeviceType::Doravi, "waitTrigger", {constant(1)}, "function 'waitTrigger' expects (const, const) as arguments"},
      {AwgDeviceType::Doravi, "waitTrigger", {constant(1), var(3)}, "function 'waitTrigger' expects (const, const) as arguments"},
      {AwgDeviceType::Kaltor, "waitTrigger", {constant(1), constant(1)}, "function 'waitTrigger' not supported on BELTA devices"},
      {AwgDeviceType::Doravi, "waitAnaTrigger", {constant(3), constant(1)}, "'waitAnaTrigger' index must be 1 or 2"},
      {AwgDeviceType::Doravi, "waitDigTrigger", {constant(3), constant(1)}, "'waitDigTrigger' index must be 1 or 2"},
      {AwgDeviceType::Doravi, "waitDigTrigger", {constant(1)}, "function 'waitDigTrigger' expects (const, const) as arguments"},
      {AwgDeviceType::MusaroSg, "waitDigTrigger", {constant(1), constant(1)}, "function 'waitDigTrigger' expects (const) as argument"},
      {AwgDeviceType::MusaroSg, "waitDigTrigger", {var(3)}, "function 'waitDigTrigger' expects (const, const) as arguments"},
      {AwgDeviceType::Kaltor, "waitDigTrigger", {constant(0)}, "'waitDigTrigger' index must be either 1 or 2"},
      {AwgDeviceType::Kaltor, "waitDIOTrigger", {constant(0)}, "function 'waitDIOTrigger' expects no arguments"},
      {AwgDeviceType::Doravi, "waitTlinkTrigger", {}, "function 'waitTlinkTrigger' not supported on OSKATR devices"},
      {AwgDeviceType::Kaltor, "waitTlinkTrigger", {constant(0)}, "function 'waitTlinkTrigger' expects no arguments"},
      {AwgDeviceType::Kaltor, "waitCntTrigger", {}, "function 'waitCntTrigger' expects a single const, cvar or var argument"},
      {AwgDeviceType::Kaltor, "waitCntTrigger", {var(3)}, "function 'waitCntTrigger' expects (const, const) as arguments"},
      {AwgDeviceType::Kaltor, "waitCntTrigger", {constant(-1)}, "'waitCntTrigger' index must be either 0 or 1"},
      {AwgDeviceType::Kaltor, "waitCntTrigger", {constant(2)}, "'waitCntTrigger' index must be either 0 or 1"},
      {AwgDeviceType::Doravi, "waitDemodOscPhase", {}, "function 'waitDemodOscPhase' expects (const) as argument"},
      {AwgDeviceType::Doravi, "waitDemodOscPhase", {var(3)}, "function 'waitDemodOscPhase' expects (const) as argument"},
      {AwgDeviceType::Doravi, "waitDemodOscPhase", {constant(9)}, "'waitDemodOscPhase' index must be between 1 and 8 @0"},
      {AwgDeviceType::Kaltor, "waitSineOscPhase", {constant(3)}, "'waitSineOscPhase' index must be 1 or 2 @0"},
      {AwgDeviceType::Kaltor, "waitSineOscPhase", {}, "function 'waitSineOscPhase' expects (const) as argument"},
      {AwgDeviceType::MusaroSgNx, "waitSineOscPhase", {constant(1)}, "function 'waitSineOscPhase' expects no arguments"},
      {AwgDeviceType::Doravi, "waitDemodSample", {constant(0)}, "'waitDemodSample' index must be between 1 and 8 @0"},
      {AwgDeviceType::Doravi, "waitDemodSample", {constant(1), constant(1)}, "function 'waitDemodSample' expects (const) as argument"},
      {AwgDeviceType::MusaroQa, "waitWave", {}, "function 'waitWave' not supported on KIRUDV devices"},
      {AwgDeviceType::Doravi, "waitWave", {constant(1)}, "function 'waitWave' expects no arguments"},
      {AwgDeviceType::Kaltor, "waitPlayQueueEmpty", {constant(1)}, "function 'waitPlayQueueEmpty' expects no arguments"},
  };
  for (const Case& c : cases) {
    BuiltinTable t(c.kind);
    EXPECT_EQ(t.failureOf(c.name, c.args), c.failure) << c.name;
  }
}

TEST(CustomFunctionsWaitTest, DeprecatedSecondArgumentAndGroupingModes) {
  // A second argument to waitDemodOscPhase is dropped with a warning; the listing matches the one
  // for the single argument 3.
  BuiltinTable doravi(AwgDeviceType::Doravi);
  EXPECT_EQ(doravi.listing("waitDemodOscPhase", {constant(3), constant(1)}), (Lines{"addi R1, R0, 64", "wtrig R1, R1"}));
  EXPECT_EQ(doravi.warnings, Lines{"second argument to waitDemodOscPhase is deprecated and will be ignored"});

  // With channel grouping set to 2, waitSineOscPhase is refused because of the mode, and the
  // message names the mode rather than the text argument.
  AWGCompilerConfig grouped = BuiltinTable::configFor(AwgDeviceType::Kaltor);
  grouped.channelGrouping = 2;
  BuiltinTable t(grouped);
  EXPECT_EQ(t.failureOf("waitSineOscPhase", {text("no look at arguments")}),
            "waitSineOscPhase is not supported in 2x4 channel grouping mode");
}

// The trigger kind is fixed by the first DIO or Tlink wait, and only outside
// a dry run.
TEST(CustomFunctionsWaitTest, DioAndLinkTriggersDoNotMix) {
  const std::string mixed = "DIO and Tlink external triggering can't be mixed in the same program";
  // One table is reused throughout because the external trigger kind is kept in the table between
  // calls.
  BuiltinTable t(AwgDeviceType::Kaltor);
  // The third argument of call marks a dry run, so this Tlink wait leaves the kind unset.
  t.call("waitTlinkTrigger", {}, true);
  EXPECT_EQ(t.table->getExternalTriggerKind(), ExternalTriggerKind::none);
  // Two DIO waits in a row are allowed; only switching to Tlink afterwards is refused.
  t.call("waitDIOTrigger");
  t.call("waitDIOTrigger");
  EXPECT_EQ(t.failureOf("waitTlinkTrigger"), mixed);
  // The reverse order on another kind: a real Tlink wait fixes the kind, and DIO is then refused
  // with the same message.
  BuiltinTable reverse(AwgDeviceType::MusaroSg);
  reverse.call("waitTlinkTrigger");
  EXPECT_EQ(reverse.table->getExternalTriggerKind(), ExternalTriggerKind::Tlink);
  EXPECT_EQ(reverse.failureOf("waitDIOTrigger"), mixed);
}

// --- The trigger word, timing and synchronisation ----------------------------

TEST(CustomFunctionsWaitTest, TriggerWordSequences) {
  struct Case {
    AwgDeviceType kind;
    const char* name;
    Arguments args;
    Lines listing;
  };
  // getDigTrigger and getAnaTrigger mask the trigger word, then branch so that the result is
  // exactly 1 or 0, with labels numbered from 0 in each table. Kaltor maps input i to bit i+1, so
  // input 1 gives 4 and input 8 gives 512. An eARG index of 0 emits nothing.
  const Case cases[] = {
      {AwgDeviceType::MusaroQa, "setTrigger", {constant(3)}, {"addi R1, R0, 3", "st R1, 34"}},
      {AwgDeviceType::Doravi, "setTrigger", {var(5)}, {"st R5, 34"}},
      // The result register is taken before the mask's.
      {AwgDeviceType::Kaltor, "getTrigger", {constant(6)}, {"addi R2, R0, 6", "ld R1, 34", "andr R1, R2"}},
      {AwgDeviceType::Doravi, "getDigTrigger", {constant(2)},
       {"addi R2, R0, 8", "ld R1, 34", "andr R1, R2", "brz R1, dtzero0", "addi R1, R0, 1", "dtzero0:"}},
      {AwgDeviceType::Pinvel, "getAnaTrigger", {constant(1)},
       {"addi R2, R0, 1", "ld R1, 34", "andr R1, R2", "brz R1, atzero0", "addi R1, R0, 1", "atzero0:"}},
      // Core kind 2's inputs 3 to 8 continue the bits of inputs 1 and 2.
      {AwgDeviceType::Kaltor, "getDigTrigger", {constant(1)},
       {"addi R2, R0, 4", "ld R1, 34", "andr R1, R2", "brz R1, dtzero0", "addi R1, R0, 1", "dtzero0:"}},
      {AwgDeviceType::Kaltor, "getDigTrigger", {constant(8)},
       {"addi R2, R0, 512", "ld R1, 34", "andr R1, R2", "brz R1, dtzero0", "addi R1, R0, 1", "dtzero0:"}},
      {AwgDeviceType::Doravi, "getDigTrigger", {constant(0, VarSubType::eARG)}, {}},
      {AwgDeviceType::Doravi, "getAnaTrigger", {constant(0, VarSubType::eARG)}, {}},
  };
  for (const Case& c : cases) {
    BuiltinTable t(c.kind);
    auto result = t.call(c.name, c.args);
    EXPECT_EQ(listingOf(*result), c.listing) << c.name << " on " << static_cast<int>(c.kind);
    ASSERT_EQ(result->values.size(), 1u) << c.name << " on " << static_cast<int>(c.kind);
    // setTrigger returns void; every read returns a var held in R1, the first register taken.
    const bool read = std::string(c.name) != "setTrigger";
    EXPECT_EQ(result->values[0].varType, read ? VarType::eVAR : VarType::eVOID) << c.name;
    if (read) {
      EXPECT_EQ(result->values[0].reg, AsmRegister(1)) << c.name;
    }
  }
  // Two reads in one program branch to different labels.
  BuiltinTable t(AwgDeviceType::Doravi);
  // Both reads share one table, so the second read gets a fresh result register (R3) and the label
  // counter advances to dtzero1.
  EXPECT_EQ(t.listing("getDigTrigger", {constant(1)})[3], "brz R1, dtzero0");
  EXPECT_EQ(t.listing("getDigTrigger", {constant(1)})[3], "brz R3, dtzero1");
}

TEST(CustomFunctionsWaitTest, TriggerWordRefusals) {
  struct Case {
    AwgDeviceType kind;
    const char* name;
    Arguments args;
    const char* failure;
  };
  // Kaltor accepts digital inputs 1 to 8, while Doravi and MusaroSg accept only 1 or 2.
  // setTrigger's message allows only const or var, without cvar.
  const Case cases[] = {
      {AwgDeviceType::Doravi, "setTrigger", {}, "setTrigger expects a single const or var argument"},
      {AwgDeviceType::Doravi, "setTrigger", {text("1")}, "setTrigger expects a single const or var argument"},
      {AwgDeviceType::Doravi, "getTrigger", {var(2)}, "function 'getTrigger' expects (const) as argument"},
      {AwgDeviceType::Doravi, "getDigTrigger", {constant(3)}, "'getDigTrigger' index must be 1 or 2"},
      {AwgDeviceType::MusaroSg, "getDigTrigger", {constant(3)}, "'getDigTrigger' index must be 1 or 2"},
      {AwgDeviceType::Kaltor, "getDigTrigger", {constant(9)}, "'getDigTrigger' index must be between 1 and 8"},
      {AwgDeviceType::Kaltor, "getDigTrigger", {constant(0)}, "'getDigTrigger' index must be between 1 and 8"},
      {AwgDeviceType::Doravi, "getAnaTrigger", {constant(0)}, "'getAnaTrigger' index must be 1 or 2"},
      {AwgDeviceType::Kaltor, "getAnaTrigger", {constant(1)}, "function 'getAnaTrigger' not supported on BELTA devices"},
      {AwgDeviceType::Doravi, "getAnaTrigger", {constant(1), constant(1)}, "function 'getAnaTrigger' expects (const) as argument"},
  };
  for (const Case& c : cases) {
    BuiltinTable t(c.kind);
    EXPECT_EQ(t.failureOf(c.name, c.args), c.failure) << c.name;
  }
}

TEST(CustomFunctionsWaitTest, TimingAndSynchronisation) {
  BuiltinTable doravi(AwgDeviceType::Doravi);
  // now and at return no values at all, unlike the wait built-ins, which return one void value.
  auto now = doravi.call("now");
  EXPECT_TRUE(now->values.empty());
  EXPECT_EQ(listingOf(*now), Lines{"st R0, 28"});
  auto at = doravi.call("at", {constant(100)});
  EXPECT_TRUE(at->values.empty());
  // at stores its time through a register, then waits on a loaded mask. Registers are not reused
  // within the table, so the mask takes R2 here and R3 in the next call.
  EXPECT_EQ(listingOf(*at), (Lines{"addi R1, R0, 100", "st R1, 29", "addi R2, R0, 0", "addiu R2, R2, 524288",
                                   "wtrig R2, R2"}));
  EXPECT_EQ(doravi.listing("at", {var(7)}), (Lines{"st R7, 29", "addi R3, R0, 0", "addiu R3, R3, 524288", "wtrig R3, R3"}));
  // A boolean var is still accepted by at, and a warning is recorded.
  EvalResultValue logical = var(7);
  logical.subType = VarSubType::eBOOL;
  doravi.call("at", {logical});
  EXPECT_EQ(doravi.warnings, Lines{"function 'at' called with logical value instead of cycle count"});
  EXPECT_EQ(doravi.failureOf("at", {text("t")}), "function 'at' expects a single const, cvar or var argument");
  EXPECT_EQ(doravi.failureOf("now", {constant(1)}), "function 'now' expects no arguments");

  BuiltinTable kaltor(AwgDeviceType::Kaltor);
  // waitTimestamp stores R0 and returns no values; its constant argument does not appear in the
  // listing.
  auto stamp = kaltor.call("waitTimestamp", {constant(1)});
  EXPECT_TRUE(stamp->values.empty());
  EXPECT_EQ(listingOf(*stamp), Lines{"st R0, 27"});
  EXPECT_EQ(kaltor.listing("sync"), Lines{"st R0, 110"});
  EXPECT_EQ(kaltor.failureOf("sync", {constant(1)}), "function 'sync' expects no arguments");
  // On Doravi, sync leaves a node at the head of the result's chain, as addSyncCommand does.
  EXPECT_TRUE(doravi.call("sync")->chain.head());
  // These kinds accept sync and emit nothing; MusaroQa refuses it outright.
  for (AwgDeviceType kind : {AwgDeviceType::Pinvel, AwgDeviceType::MusaroSg, AwgDeviceType::MusaroSgNx}) {
    BuiltinTable t(kind);
    EXPECT_EQ(t.listing("sync"), Lines{});
  }
  BuiltinTable qa(AwgDeviceType::MusaroQa);
  EXPECT_EQ(qa.failureOf("sync"), "function 'sync' not supported on KIRUDV devices");
}

}  // namespace
}  // namespace vexor::testing
