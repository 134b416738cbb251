#include "codegen/EvaluationBudget.h"

#include "eval/CompilerException.h"
#include "foundation/WorkPrices.h"
#include "frontend/Expression.h"
#include "frontend/Value.h"
#include "ir/AsmList.h"
#include "ir/RecordBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexor::testing {
namespace {

using Multiplier = EvaluationBudget::Multiplier;

// A budget of 130 us of work, some two thousand nodes.
constexpr std::uint64_t limit = 130'000'000;
constexpr std::uint64_t nodesInLimit = limit / workPrices::node;
const std::string workRefused =
    "compilation stopped: the program would take more than 0.00013 s of processor time to compile, most of it ";
const std::string unrolledRefusal =
    workRefused +
    "evaluating unrolled loops or user function calls nested too deeply (use a var variable to loop at run time)";
const std::string repeatsRefusal =
    workRefused + "evaluating repeat loops nested too deeply (each evaluates its body twice: a trial, then the loop)";
const std::string emptyRepeatsRefusal =
    workRefused +
    "running repeat loops whose bodies make no instruction: the compiler unrolls them, and they are nested too "
    "deeply";
const std::string errorsRefusal = workRefused + "reporting errors again and again (correct the errors above)";
const std::string namesRefusal =
    workRefused + "looking up names of thousands of characters in loops the compiler unrolls (use shorter names)";
const std::string copiesRefusal =
    workRefused + "copying long strings in loops the compiler unrolls (join fewer or shorter strings)";
const std::string samplesRefusal = workRefused + "computing the samples of its waveforms";

EvaluationBudget smallBudget(std::uint64_t memory = 1000000) {
  return EvaluationBudget({limit, memory});
}

std::string refusalOf(const std::function<void()>& charge) {
  try {
    charge();
  } catch (const CompilerException& e) {
    return e.what();
  }
  return "<none>";
}

std::string refusalAfterNodes(EvaluationBudget& budget, std::uint64_t nodes) {
  return refusalOf([&] {
    for (std::uint64_t i = 0; i < nodes; ++i) budget.chargeNode();
  });
}

// More than the limit charged through the thread's meter, as a layer below
// the budget charges it.
std::function<void(EvaluationBudget&)> meterCharge(WorkMeter::Work kind) {
  return [kind](EvaluationBudget& budget) {
    WorkMeter::Session metering(budget);
    WorkMeter::charge(kind, limit + 1);
  };
}

// Each kind of work is charged at its price, and the refusal blames the
// kind that took the most: nodes by what the probe says multiplied them.
TEST(EvaluationBudgetTest, TheRefusalNamesTheWorkThatTookTheMost) {
  struct Case {
    const char* what;
    std::function<void(EvaluationBudget&)> spend;
    std::string refusal;
  };
  const auto nodes = [](std::uint64_t count) {
    return [count](EvaluationBudget& budget) {
      for (std::uint64_t i = 0; i < count; ++i) budget.chargeNode();
    };
  };
  const auto withProbe = [&](Multiplier multiplier) {
    return [=](EvaluationBudget& budget) {
      budget.setMultiplierProbe([=] { return multiplier; });
      nodes(nodesInLimit + 1)(budget);
    };
  };
  const Case cases[] = {
      {"nodes without a probe", nodes(nodesInLimit + 1), unrolledRefusal},
      {"nodes of repeats", withProbe(Multiplier::repeats), repeatsRefusal},
      {"nodes of empty repeats", withProbe(Multiplier::emptyRepeats), emptyRepeatsRefusal},
      {"errors, then a node",
       [](EvaluationBudget& budget) {
         // Past the limit, without throwing; the next node throws.
         for (std::uint64_t i = 0; i <= limit / workPrices::error; ++i) budget.chargeError(0);
         budget.chargeNode();
       },
       errorsRefusal},
      {"a name longer than the limit pays for",
       [](EvaluationBudget& budget) { budget.chargeName(limit / workPrices::nameCharacter + 1); }, namesRefusal},
      {"a copy longer than the limit pays for",
       [](EvaluationBudget& budget) { budget.chargeCopy(limit / workPrices::characterJoined + 1); }, copiesRefusal},
      {"samples made",
       [](EvaluationBudget& budget) { budget.chargeSamples(limit / workPrices::plainSample + 1); }, samplesRefusal},
      {"a costly generator",
       [](EvaluationBudget& budget) { budget.chargeSampleWork(10, limit, "filter"); },
       samplesRefusal + " (filter the most)"},
      {"waves made, charged by the layer that makes them", meterCharge(WorkMeter::Work::waves),
       workRefused + "making waves in loops the compiler unrolls (each wave made is looked up among the waves "
                     "made before and entered in their table)"},
      {"the arguments of calls", meterCharge(WorkMeter::Work::arguments),
       workRefused + "evaluating calls with very many arguments (combine fewer or shorter waves in one call)"},
      {"work in one piece, expected", [](EvaluationBudget& budget) {
         WorkMeter::Session metering(budget);
         WorkMeter::expect(WorkMeter::Work::parsing, limit + 1);
       }, workRefused + "parsing its text (the program is too long)"},
  };
  for (const Case& c : cases) {
    EvaluationBudget budget = smallBudget();
    EXPECT_EQ(refusalOf([&] { c.spend(budget); }), c.refusal) << c.what;
    // Once spent, every later node is refused with the same text.
    EXPECT_EQ(refusalAfterNodes(budget, 1), c.refusal) << c.what;
  }
}

// Work of several kinds adds up: half the limit in nodes and half charged
// through the thread's meter by a layer below fit together, one more node
// does not. Short names and copies cost nothing beyond their node.
TEST(EvaluationBudgetTest, KindsOfWorkAddUp) {
  static_assert(limit / 2 % workPrices::node == 0);
  EvaluationBudget budget = smallBudget();
  WorkMeter::Session metering(budget);
  for (std::uint64_t i = 0; i < limit / 2 / workPrices::node; ++i) budget.chargeNode();
  WorkMeter::charge(WorkMeter::Work::waves, limit / 2);
  for (int i = 0; i < 1000; ++i) {
    budget.chargeName(EvaluationBudget::longName - 1);
    budget.chargeCopy(EvaluationBudget::longCopy - 1);
  }
  EXPECT_FALSE(budget.exhausted());
  EXPECT_EQ(budget.workDone(), limit);
  EXPECT_EQ(refusalAfterNodes(budget, 1), unrolledRefusal);

  // A restart forgets what was spent.
  budget.restart();
  EXPECT_EQ(budget.workDone(), 0u);
  EXPECT_EQ(refusalAfterNodes(budget, nodesInLimit), "<none>");
}

// Work about to be done in one piece is refused before it starts, and then
// not charged: a nest of repeats, a wave whose samples or generator would
// pass the limit.
TEST(EvaluationBudgetTest, WorkInOnePieceIsRefusedBeforeItStarts) {
  EvaluationBudget repeats = smallBudget();
  EXPECT_NO_THROW(repeats.expectEvaluations(nodesInLimit));
  EXPECT_THROW(repeats.expectEvaluations(nodesInLimit + 1), CompilerException);
  EXPECT_EQ(repeats.refusal().rfind(workRefused + "evaluating", 0), 0u);

  const std::uint64_t samplesInLimit = limit / workPrices::plainSample;
  EvaluationBudget samples = smallBudget();
  EXPECT_NO_THROW(samples.checkSamples(samplesInLimit));
  EXPECT_THROW(samples.checkSamples(samplesInLimit + 1), CompilerException);
  EXPECT_EQ(samples.refusal(), samplesRefusal);

  // Half the limit in extra work leaves room for half as many samples.
  EvaluationBudget costly = smallBudget();
  EXPECT_THROW(costly.chargeSampleWork(samplesInLimit / 2 + 1, limit / 2, "rrc"), CompilerException);
  EXPECT_EQ(costly.refusal(), samplesRefusal + " (rrc the most)");
  EvaluationBudget fitting = smallBudget();
  EXPECT_NO_THROW(fitting.chargeSampleWork(samplesInLimit / 2 - 1, limit / 2, "rrc"));
  EXPECT_NO_THROW(fitting.chargeSamples(samplesInLimit / 2 - 1));
  EXPECT_THROW(fitting.chargeSamples(2), CompilerException);
}

std::string memoryRefusal(EvaluationBudget& budget) {
  return refusalOf([&] {
    for (int i = 0; i < 1000; ++i) budget.chargeNode();
  });
}

// The memory is what the thread took from the heap since the compilation
// started and holds now: whatever holds it (instruction entries and their
// texts, strings, any container) counts while it is alive and no longer
// once it is freed. Sizes about to be taken are refused before they are.
// The refusal names what holds the most: the samples made, the syntax
// tree, the messages, and the rest.
TEST(EvaluationBudgetTest, OneMemoryLimitForEverythingHeld) {
  const std::string text(5000, 'x');
  EvaluationBudget budget({1000 * limit, 400000});
  budget.restart();
  EXPECT_EQ(budget.bytesHeld(), 0u);
  {
    AsmList list;
    for (int i = 0; i < 10; ++i) list.append(RecordBuilder(Assembler::MSG).imm(Immediate(text)).at(1));
    EXPECT_GE(budget.bytesHeld(), 10 * text.size());
    EXPECT_LT(budget.bytesHeld(), 10 * text.size() + 128 * 1024);
  }
  {
    const Value kept(std::string(100000, 's'));
    const Value copy = kept;
    const Value longer = Value::joined(copy, Value("t"));
    EXPECT_GE(budget.bytesHeld(), 100001u);
    EXPECT_LT(budget.bytesHeld(), 400000u);
  }
  // What the list's store keeps for the next compile does not count.
  EXPECT_LT(budget.bytesHeld(), 4096u);
  EXPECT_EQ(memoryRefusal(budget), "<none>");
  {
    const std::vector<char> block(500000);
    EXPECT_EQ(memoryRefusal(budget).rfind("compilation stopped: the program holds more than 400000 bytes of memory "
                                          "while it is compiled, most of them for its instructions, strings and "
                                          "tables (0.5 MB for its instructions, strings and tables)",
                                          0),
              0u);
  }

  // Samples made count as samples, as far as what is held can hold them.
  EvaluationBudget made({1000 * limit, 400000});
  {
    const std::vector<char> samples(270000);
    made.chargeSamplesMade(30000);
    const std::vector<char> more(170000);
    EXPECT_EQ(memoryRefusal(made).rfind("compilation stopped: the program holds more than 400000 bytes of memory "
                                        "while it is compiled, most of them for its waveforms' samples (0.3 MB for "
                                        "its waveforms' samples, 0.2 MB for its instructions, strings and tables)",
                                        0),
              0u)
        << made.refusal();
  }

  // Samples about to be made count in before they are.
  EvaluationBudget samples({1000 * limit, 400000});
  EXPECT_NO_THROW(samples.checkSamples(400000 / 9 - 1000));
  EXPECT_THROW(samples.checkSamples(400000 / 9 + 1), CompilerException);
  EXPECT_EQ(samples.refusal().rfind("compilation stopped: the program holds more than 400000 bytes of memory while "
                                    "it is compiled, most of them for its waveforms' samples (0.4 MB for its "
                                    "waveforms' samples)",
                                    0),
            0u)
      << samples.refusal();
  // And so do the bytes a layer below is about to take in one piece.
  EvaluationBudget file({1000 * limit, 400000});
  {
    WorkMeter::Session metering(file);
    EXPECT_EQ(refusalOf([] { WorkMeter::expectMemory(WorkMeter::Memory::waveFileText, 400001); })
                  .rfind("compilation stopped: the program holds more than 400000 bytes of memory while it is "
                         "compiled, most of them for the text of a wave file (0.4 MB for the text of a wave file)",
                         0),
              0u);
  }

  // The tree's bytes are what the parse took.
  EvaluationBudget tree({1000 * limit, 400000});
  EXPECT_EQ(tree.mostSyntaxNodes(400000 - sizeof(Expression) * 7), 7u);
  EXPECT_EQ(tree.mostSyntaxNodes(500000), 0u);
  {
    const std::vector<char> parsed(300000);
    tree.syntaxTreeParsed();
    const std::vector<char> more(170000);
    EXPECT_EQ(memoryRefusal(tree).rfind("compilation stopped: the program holds more than 400000 bytes of memory "
                                        "while it is compiled, most of them for its syntax tree (0.3 MB for its "
                                        "syntax tree, 0.2 MB for its instructions, strings and tables)",
                                        0),
              0u)
        << tree.refusal();
  }

  // A message past the limit is not admitted, and the refusal takes its place.
  EvaluationBudget messages({1000 * limit, 1000});
  EXPECT_TRUE(messages.admitsMessage(900));
  EXPECT_FALSE(messages.admitsMessage(1001));
  EXPECT_EQ(messages.refusal().rfind("compilation stopped: the program holds more than 1000 bytes of memory while "
                                     "it is compiled, most of them for its messages",
                                     0),
            0u);
}

}  // namespace
}  // namespace vexor::testing
