#include "codegen/EvaluationBudget.h"

#include "eval/CompilerException.h"
#include "frontend/Value.h"
#include "ir/AsmList.h"
#include "ir/RecordBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vexor::testing {
namespace {

using Multiplier = EvaluationBudget::Multiplier;

const std::string stepsRefused = "compilation stopped: the program takes more than 1000 evaluation steps";
const std::string unrolledRefusal =
    stepsRefused +
    "; unrolled loops or user function calls are nested too deeply (use a var variable to loop at run time)";
const std::string repeatsRefusal =
    stepsRefused +
    "; repeat loops are nested too deeply (each evaluates its body twice: a trial, then the loop)";
const std::string errorsRefusal =
    stepsRefused + ", most of them spent reporting errors again and again (correct the errors above)";
const std::string namesRefusal =
    stepsRefused +
    ", most of them spent looking up names of thousands of characters in loops the compiler unrolls (use "
    "shorter names)";

EvaluationBudget smallBudget() { return EvaluationBudget({1000, 1000, 1000, 1000, 1000, 1000}); }

std::string refusalOf(EvaluationBudget& budget, std::uint64_t nodes) {
  try {
    for (std::uint64_t i = 0; i < nodes; ++i) budget.chargeNode();
  } catch (const CompilerException& e) {
    return e.what();
  }
  return "<none>";
}

// An error costs 128 steps and one for every 16 characters of its text; the
// charge never throws, and the next node is refused. The refusal blames the
// errors when they took more than half of the steps, else what the probe
// names.
TEST(EvaluationBudgetTest, ErrorsAreChargedAndBlamedWhenTheyTookMostSteps) {
  struct Case {
    std::uint64_t nodesBefore;
    int errors;
    std::size_t characters;
    Multiplier multiplier;
    std::string refusal;
  };
  const Case cases[] = {
      {100, 8, 15, Multiplier::unrolledLoopsOrCalls, errorsRefusal},  // 100 + 8 * 128
      {0, 1, 16 * 873, Multiplier::unrolledLoopsOrCalls, errorsRefusal},  // 128 + 873: one over
      {900, 1, 0, Multiplier::unrolledLoopsOrCalls, unrolledRefusal},
      {900, 1, 0, Multiplier::repeats, repeatsRefusal},
  };
  for (const Case& c : cases) {
    EvaluationBudget budget = smallBudget();
    budget.setMultiplierProbe([&c] { return c.multiplier; });
    for (std::uint64_t i = 0; i < c.nodesBefore; ++i) budget.chargeNode();
    for (int i = 0; i < c.errors; ++i) EXPECT_NO_THROW(budget.chargeError(c.characters));
    ASSERT_TRUE(budget.exhausted()) << c.refusal;
    EXPECT_EQ(budget.refusal(), c.refusal);
    EXPECT_EQ(refusalOf(budget, 1), c.refusal);
  }

  // 128 + 872 steps are just within the limit; the next node is not.
  EvaluationBudget budget = smallBudget();
  budget.chargeError(16 * 872 + 15);
  EXPECT_FALSE(budget.exhausted());
  EXPECT_EQ(refusalOf(budget, 1), errorsRefusal);
}

// Nodes alone blame what the probe names, unrolled loops without a probe; a
// nest of repeats refused before its evaluations blames the repeats.
TEST(EvaluationBudgetTest, NodeRefusalsSayWhatRanOut) {
  EvaluationBudget unprobed = smallBudget();
  EXPECT_EQ(refusalOf(unprobed, 1001), unrolledRefusal);

  EvaluationBudget probed = smallBudget();
  probed.setMultiplierProbe([] { return Multiplier::repeats; });
  EXPECT_EQ(refusalOf(probed, 1001), repeatsRefusal);

  EvaluationBudget expecting = smallBudget();
  EXPECT_NO_THROW(expecting.expectEvaluations(1000));
  EXPECT_THROW(expecting.expectEvaluations(1001), CompilerException);
  EXPECT_EQ(expecting.refusal(), repeatsRefusal);

  // A name costs a step for every 64 characters; a short one nothing.
  EvaluationBudget names = smallBudget();
  for (int i = 0; i < 1000; ++i) names.chargeName(63);
  EXPECT_FALSE(names.exhausted());
  names.chargeName(64 * 500);
  EXPECT_THROW(names.chargeName(64 * 501), CompilerException);
  EXPECT_EQ(names.refusal(), namesRefusal);

  // A restart forgets the errors charged before.
  EvaluationBudget restarted = smallBudget();
  for (int i = 0; i < 7; ++i) restarted.chargeError(0);
  restarted.restart();
  EXPECT_EQ(refusalOf(restarted, 1001), unrolledRefusal);
}

// A costly sample is charged as several plain ones before its wave is
// made; the wave's own samples follow once it is.
TEST(EvaluationBudgetTest, CostlySamplesAreChargedAsSeveral) {
  EvaluationBudget budget = smallBudget();
  budget.chargeSampleWork(100, 6, "rrc");
  EXPECT_NO_THROW(budget.chargeSamples(500));
  EXPECT_THROW(budget.chargeSamples(1), CompilerException);

  EvaluationBudget refusing = smallBudget();
  EXPECT_THROW(refusing.chargeSampleWork(200, 6, "rrc"), CompilerException);
  EXPECT_EQ(refusing.refusal(),
            "compilation stopped: the program's waveforms take longer to compute than 1000 plain samples (a sample "
            "of rrc counts as 6)");
}

// The code's memory is what is alive now: entries and their texts count
// while a list holds them and no longer once it is dropped, and the syntax
// tree counts its nodes and its text.
TEST(EvaluationBudgetTest, CodeBytesCountWhatIsHeld) {
  EvaluationBudget budget({1000000, 1000000, 1000, 1000, 40000, 1000000});
  budget.restart();
  EXPECT_EQ(budget.codeBytesHeld(), 0u);
  const std::string text(5000, 'x');
  {
    AsmList list;
    for (int i = 0; i < 10; ++i) list.append(RecordBuilder(Assembler::MSG).imm(Immediate(text)).at(1));
    EXPECT_GE(budget.codeBytesHeld(), 10 * text.size() + 10 * sizeof(AsmList::Asm));
    EXPECT_LT(budget.codeBytesHeld(), 10 * text.size() + 10 * 1024);
    // Over the limit: the next check refuses, saying what holds the memory.
    std::string refusal;
    try {
      for (int i = 0; i < 1000; ++i) budget.chargeNode();
    } catch (const CompilerException& e) {
      refusal = e.what();
    }
    EXPECT_EQ(refusal.rfind("compilation stopped: the program's code takes more than 40000 bytes of memory "
                            "while it is compiled (0 for its syntax tree, ", 0), 0u) << refusal;
  }
  EXPECT_EQ(budget.codeBytesHeld(), 0u);

  // Strings count their room while a value holds them; copies share it.
  {
    const Value kept(std::string(100000, 's'));
    const Value copy = kept;
    const Value longer = Value::joined(copy, Value("t"));
    EXPECT_GE(budget.codeBytesHeld(), 100001u);
    EXPECT_LT(budget.codeBytesHeld(), 400000u);
  }
  EXPECT_EQ(budget.codeBytesHeld(), 0u);

  budget.holdSyntaxTree(10, 300);
  EXPECT_EQ(budget.codeBytesHeld(), 10 * 128 + 300u);
  EXPECT_EQ(budget.mostSyntaxNodes(40000 - 128 * 7), 7u);
  EXPECT_EQ(budget.mostSyntaxNodes(50000), 0u);

  // The instructions have a limit of their own.
  EvaluationBudget small({1000000, 1000000, 1000, 1000, 1000000, 20000});
  small.restart();
  AsmList list;
  for (int i = 0; i < 10; ++i) list.append(RecordBuilder(Assembler::MSG).imm(Immediate(text)).at(1));
  std::string refusal;
  try {
    for (int i = 0; i < 1000; ++i) small.chargeNode();
  } catch (const CompilerException& e) {
    refusal = e.what();
  }
  EXPECT_EQ(refusal,
            "compilation stopped: the program's instructions and their texts take more than 20000 bytes of memory "
            "while it is compiled");
}

}  // namespace
}  // namespace vexor::testing
