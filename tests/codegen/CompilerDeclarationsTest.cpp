/*
 * Tests declaring names and reading them back: declaration lists of each kind, duplicates,
 * initialisers, and indexed access to waves that are generated, read from files or reserved only.
 * The fixture evaluates programs in one MusaroSg global scope. Tests also add names to that scope
 * directly through addVar, addConst, addCvar and addWave, then read them as expressions. Messages
 * collect in the compiler across calls, so later checks count earlier messages too.
 */
#include "CompilerFixture.h"

#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "waveforms/Signal.h"
#include "foundation/TempFolder.h"
#include "waveforms/WaveformFront.h"

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

class CompilerDeclarationsTest : public ::testing::Test {
 protected:
  // Evaluates the program in the fixture's global scope.
  std::shared_ptr<EvalResults> run(const std::string& program) {
    return compiler.evaluate(compiler.parse(program), global);
  }
  // The value and messages of `expression;` in the global scope.
  std::shared_ptr<EvalResults> read(const std::string& expression) { return run(expression + ";"); }

  CompilerSetup setup{AwgDeviceType::MusaroSg};
  Compiler& compiler = *setup.compiler;
  std::shared_ptr<Resources> global = globalScope(setup);
};

TEST_F(CompilerDeclarationsTest, DeclarationsAndUsesOfNames) {
  // One declaration list gives one value per name, in order. Only the var gets a register, while
  // const, cvar and string stay unset.
  auto declared = run("var a; const c; cvar d; string s; wave w;");
  ASSERT_EQ(declared->values.size(), 5u);
  EXPECT_EQ(declared->values[0].varType, VarType::eVAR);
  EXPECT_TRUE(declared->values[0].reg);
  for (std::size_t i : {1, 2, 3}) EXPECT_TRUE(declared->values[i].value.isUnset()) << i;
  EXPECT_EQ(declared->values[4].varType, VarType::eWAVE);

  // An unassigned var cannot be read, so the test marks a as assigned before reading it.
  global->updateVar("a");  // as an assignment would
  auto use = read("a");
  EXPECT_TRUE(use->readFromVariable);
  EXPECT_EQ(use->text, "a");
  ASSERT_EQ(use->values.size(), 1u);
  // Reading a var gives back the register of its declaration rather than a copy.
  EXPECT_EQ(use->values[0].reg, declared->values[0].reg);

  global->addConst("k", 2.5, VarSubType::eNONE);
  auto constant = read("k");
  ASSERT_EQ(constant->values.size(), 1u);
  EXPECT_EQ(constant->values[0].value, Value(2.5));
  EXPECT_FALSE(compiler.hasError());

  // Only the variable's name is checked in this message, not its whole text.
  read("c");  // declared, never given a value
  read("nothing");
  const auto messages = messageTexts(compiler);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("'c'"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[1], "0 1 tried to access unknown variable 'nothing'");
}

TEST_F(CompilerDeclarationsTest, EachWaveDeclarationMakesItsOwnWave) {
  run("wave w;\n{ wave w; }");
  std::vector<std::string> names;
  // Both declarations of w add a wave to the wavetable, one for the outer scope and one for the
  // inner block.
  for (const auto& wave : *setup.wavetable) names.push_back(wave->name);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0], names[1]);
  for (const auto& name : names) EXPECT_NE(name.find("w"), std::string::npos) << name;
  // The global w still names the first wave after the block's own w.
  EXPECT_EQ(global->readWave("w", EDirection::eIN).value, Value(names[0]));
}

TEST_F(CompilerDeclarationsTest, DuplicateNamesAreErrorsAtTheirLine) {
  EXPECT_EQ(compileError(compiler, "var a;\n\nvar a;"), "Compiler error while evaluating sequence");
  const auto messages = compiler.getCompileMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].line, 3);
  EXPECT_EQ(messages[0].text, "tried to define 'a' but it is already defined");
}

// A declaration with initialiser declares the name first, then reaches the
// assignment; the list's text joins the items.
TEST_F(CompilerDeclarationsTest, InitialisersDeclareTheNameAndReachTheAssignment) {
  auto list = run("var a = 1, b;");
  EXPECT_TRUE(global->variableExists("a"));
  EXPECT_TRUE(global->variableExists("b"));
  EXPECT_EQ(list->text, "a = 1, b");
  EXPECT_TRUE(messageTexts(compiler).empty());
}

TEST_F(CompilerDeclarationsTest, IndexedAccessToAGeneratedWave) {
  auto ramp = run("ramp(8, 0, 0.7);");
  ASSERT_TRUE(ramp->waveform());
  global->addWave("r", ramp->waveform()->name);
  auto sample = read("r[7]");
  ASSERT_EQ(sample->values.size(), 1u);
  EXPECT_EQ(sample->values[0].varType, VarType::eCVAR);
  // An index into a wave gives a cvar holding that sample, here the last of 8.
  EXPECT_DOUBLE_EQ(sample->values[0].value.toDouble(), ramp->waveform()->signal.samples[7]);
  EXPECT_TRUE(sample->text.empty());
  // element() keeps the access itself: a wave item with vect sub-type whose value is the index,
  // tied to the same waveform.
  ASSERT_TRUE(sample->element());
  ASSERT_EQ(sample->element()->values.size(), 1u);
  EXPECT_EQ(sample->element()->values[0].varType, VarType::eWAVE);
  EXPECT_EQ(sample->element()->values[0].subType, VarSubType::eVECT);
  EXPECT_EQ(sample->element()->values[0].value, Value(7));
  EXPECT_EQ(sample->element()->waveform(), ramp->waveform());
  EXPECT_FALSE(compiler.hasError());
}

// A wave from a file is read before its first element is: until then it
// holds no samples.
TEST_F(CompilerDeclarationsTest, IndexedAccessToAFileWaveLoadsItFirst) {
  test::TempFolder folder;
  // The file holds three samples, so index 1 reads -0.25 and index 3 is out of range.
  auto file = setup.wavetable->newWaveformFromFile("fw", folder.writeFile("fw.csv", "0.5\n-0.25\n1\n"),
                                                   Waveform::File::Type::CSV);
  global->addWave("f", file->name);
  EXPECT_EQ(read("f[1]")->values.at(0).value, Value(-0.25));
  EXPECT_FALSE(compiler.hasError());
  read("f[3]");
  EXPECT_EQ(messageTexts(compiler), (std::vector<std::string>{"0 1 the array index is out of the array range"}));

  // This wave's file is never written, so reading it cannot succeed. It yields no element and adds
  // one message to the one above.
  setup.wavetable->newWaveformFromFile("gone", folder.file("gone.csv"),
                                       Waveform::File::Type::CSV);
  global->addWave("g", "gone");
  EXPECT_FALSE(read("g[0]")->element());
  EXPECT_EQ(compiler.getCompileMessages().size(), 2u);
}

// A reserve-only wave reads as zeros; its lists grow to the full size.
TEST_F(CompilerDeclarationsTest, IndexedAccessToAReserveOnlyWave) {
  auto reserved = setup.wavetable->newWaveform(
      Signal(Signal::ReserveOnly{}, 8, MarkerBitsPerChannel{0, 0}), "placeholder", {Value(8)});
  global->addWave("p", reserved->name);
  // A reserve-only signal has no samples until it is read, and then reads as 0.
  EXPECT_EQ(read("p[3]")->values.at(0).value, Value(0.0));
  EXPECT_EQ(reserved->signal.samples.size(), 16u);
  EXPECT_EQ(reserved->signal.markers.size(), 16u);
  // The lists now hold 16 entries, so 16 is the first index out of range.
  read("p[16]");
  EXPECT_EQ(messageTexts(compiler), (std::vector<std::string>{"0 1 the array index is out of the array range"}));
}

TEST_F(CompilerDeclarationsTest, IndexedAccessRefusals) {
  struct Case {
    const char* expression;
    const char* message;
  };
  // v is a var, so it cannot be indexed. A var or a string is refused as an index. stranger names
  // a wave the table lacks, and -1 and 4 fall outside the four samples of w.
  const Case cases[] = {
      {"v[0]", "arrays are just supported with type wave"},
      {"w[v]", "an array index always needs to be a const or cvar value"},
      {"w[\"x\"]", "an array index always needs to be a const or cvar value"},
      {"stranger[0]", "no waveform with the name 'no such wave' found"},
      {"w[minus]", "the array index is out of the array range"},
      {"w[4]", "the array index is out of the array range"},
  };
  for (const Case& c : cases) {
    // A fresh setup per case means each result shows only that case's message.
    CompilerSetup fresh(AwgDeviceType::MusaroSg);
    auto scope = globalScope(fresh);
    scope->addWave("w", fresh.wavetable->newWaveform(Signal({0, 0, 0, 0}, 1), "ones", {Value(4)})->name);
    scope->addWave("stranger", "no such wave");
    scope->addVar("v", VarSubType::eNONE);
    scope->updateVar("v");
    scope->addCvar("minus", -1.0, VarSubType::eNONE);
    auto result = fresh.compiler->evaluate(fresh.compiler->parse(std::string(c.expression) + ";"), scope);
    ASSERT_TRUE(result) << c.expression;
    // Every refusal leaves a result with no item rather than a null result.
    EXPECT_TRUE(result->values.empty()) << c.expression;
    EXPECT_EQ(messageTexts(*fresh.compiler), (std::vector<std::string>{std::string("0 1 ") + c.message}))
        << c.expression;
  }
}

}  // namespace
}  // namespace vexor::testing
