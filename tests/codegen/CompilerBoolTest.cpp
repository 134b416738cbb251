/*
 * Tests how evaluation results become truth values: valueToBool folds compile-time values and
 * emits branch code for vars, invertBool and the ! operator negate them, and jumpIfZero and
 * jumpIfNotZero turn conditions into jumps. The fixture owns one MusaroSg CompilerSetup and its
 * global scope. run parses and evaluates a program there, item builds a one-value result without
 * the parser, and describe renders a result as text for comparison. Messages collect in the
 * compiler across calls within a test, so each messageTexts check sees everything reported since
 * the fixture was built.
 */
#include "CompilerFixture.h"

#include "eval/EvalResults.h"
#include "eval/Resources.h"

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

// gtest builds a new fixture for every TEST_F, so each test starts with its own compiler,
// registers and labels counted from zero, and no messages.
class CompilerBoolTest : public ::testing::Test {
 protected:
  // Names declared by earlier calls stay in the shared global scope, so a later run can read them.
  Compiler::EvalPtr run(const std::string& program) {
    return compiler.evaluate(compiler.parse(program), global);
  }
  // The reg argument is handed straight to setValue; the default -1 is used for every item that
  // has no register.
  static Compiler::EvalPtr item(VarType type, VarSubType subType, const Value& value, int reg = -1) {
    auto result = std::make_shared<EvalResults>();
    result->setValue(type, subType, value, reg);
    return result;
  }
  // "type subtype value" of a single-item result, or "<n items>".
  static std::string describe(const EvalResults& result) {
    // Zero or several values print only their count, for example "<0 items>" for a refused
    // conversion.
    if (result.values.size() != 1) return "<" + std::to_string(result.values.size()) + " items>";
    const EvalResultValue& v = result.values[0];
    std::string text = str(v.varType) + " " + str(v.subType);
    // A var carries no compile-time value, so it prints type, sub-type and register only, as "var
    // bool R2".
    if (!v.value.isUnset()) text += " " + v.value.toString();
    if (v.reg.isValid()) text += " R" + std::to_string(int(v.reg));
    return text;
  }

  CompilerSetup setup{AwgDeviceType::MusaroSg};
  // Members initialise in declaration order, so setup exists before this reference and before
  // global are taken from it.
  Compiler& compiler = *setup.compiler;
  std::shared_ptr<Resources> global = globalScope(setup);
};

// Numbers convert by their integer part: 0.5 gives 0 and 2.0 gives 1. Strings convert by emptiness
// only, so "no" gives 1. Consts and strings come out as const, and a cvar stays a cvar.
TEST_F(CompilerBoolTest, CompileTimeValuesConvertByTheirIntegerPart) {
  struct Case {
    Compiler::EvalPtr value;
    const char* converted;
  };
  const Case cases[] = {
      {item(VarType::eCONST, VarSubType::eNONE, Value(0.5)), "const none 0"},
      {item(VarType::eCONST, VarSubType::eNONE, Value(2.0)), "const none 1"},
      {item(VarType::eCVAR, VarSubType::eNONE, Value(3.0)), "cvar none 1"},
      {item(VarType::eSTRING, VarSubType::eNONE, Value("")), "const none 0"},
      {item(VarType::eSTRING, VarSubType::eNONE, Value("no")), "const none 1"},
  };
  for (const Case& c : cases) {
    // On failure, the input's own description is streamed next to the mismatch.
    EXPECT_EQ(describe(*compiler.valueToBool(c.value, global)), c.converted) << describe(*c.value);
  }
  EXPECT_TRUE(messageTexts(compiler).empty());
}

// A var becomes 1 exactly when its register is not zero, after its own code.
TEST_F(CompilerBoolTest, AVarIsConvertedInAFreshRegister) {
  // The declaration gives x R1, so the conversion must take the next register, R2.
  auto x = run("var x = 4;\nx;");
  auto converted = compiler.valueToBool(x, global);
  // x's own code comes first. Then R2 is set to 0, brz skips the store of 1 when R1 is zero, and
  // bool0 ends the sequence. So R1 = 4 leaves R2 = 1.
  EXPECT_EQ(listing(converted->asmList),
            (std::vector<std::string>{"\taddi R1, R0, 4", "<setvar>", "\taddi R2, R0, 0", "\tbrz R1, bool0",
                                      "\taddi R2, R0, 1", "bool0:"}));
  EXPECT_EQ(describe(*converted), "var bool R2");
  // The converted result continues x's chain instead of starting a new one.
  EXPECT_EQ(converted->chain.head(), x->chain.head());
  // A var already carrying the bool sub-type is returned as the same pointer, with no further
  // code.
  EXPECT_EQ(compiler.valueToBool(converted, global), converted);
}

TEST_F(CompilerBoolTest, WhatIsNoTruthValueIsAnError) {
  // Each expected message reads as a number, then this line number, then the text.
  compiler.setLineNr(3);
  auto wave = item(VarType::eWAVE, VarSubType::eNONE, Value("w"));
  auto pair = item(VarType::eCONST, VarSubType::eNONE, Value(1.0));
  // Copying the only value gives a two-item result, which reports as "notype".
  pair->values.push_back(pair->values[0]);
  EXPECT_EQ(describe(*compiler.valueToBool(wave, global)), "<0 items>");
  EXPECT_EQ(describe(*compiler.valueToBool(pair, global)), "<0 items>");
  EXPECT_EQ(messageTexts(compiler), (std::vector<std::string>{"0 3 can't interpret wave as boolean expression",
                                                              "0 3 can't interpret notype as boolean expression"}));
}

TEST_F(CompilerBoolTest, InversionAndNotFoldOnConstants) {
  compiler.compile("cvar c = 3;\nstring s = \"x\";\nstring e = \"\";\n"
      "info(\"%1% %2% %3% %4% %5% %6%\", !0.5, !2, !c, !s, !e, !(1 < 2));");
  EXPECT_EQ(messageTexts(compiler), (std::vector<std::string>{"2 4 1 0 0 0 1 0"}));
  // A compile-time bool is inverted by folding: 1 becomes 0, and the result drops the bool
  // sub-type.
  auto inverted = compiler.invertBool(item(VarType::eCVAR, VarSubType::eBOOL, Value(1)), global);
  EXPECT_EQ(describe(*inverted), "cvar none 0");
}

TEST_F(CompilerBoolTest, InversionAndNotOfAVar) {
  auto inverted = compiler.invertBool(item(VarType::eVAR, VarSubType::eBOOL, Value(), 5), global);
  // xnori with -2 (all bits set but bit 0) flips only bit 0 of R5: 1 becomes 0 and 0 becomes 1.
  // That is enough because a bool var holds only 0 or 1.
  EXPECT_EQ(listing(inverted->asmList), (std::vector<std::string>{"\txnori R1, R5, -2"}));
  EXPECT_EQ(describe(*inverted), "var none R1");

  global->addVar("x", VarSubType::eNONE);
  // Marking x as assigned allows reading it. R1 went to the inversion above, so x takes R2.
  global->updateVar("x");
  auto negated = run("!x;");
  // ! of a var without the bool sub-type cannot flip a bit. R3 starts at 0, brz jumps to nzero0 to
  // store 1 when R2 is zero, and otherwise jmp skips to end1. The label counter goes on from 0 to
  // 1.
  EXPECT_EQ(listing(negated->asmList),
            (std::vector<std::string>{"\taddi R3, R0, 0", "\tbrz R2, nzero0", "\tjmp end1", "nzero0:",
                                      "\taddi R3, R0, 1", "end1:"}));
  EXPECT_EQ(describe(*negated), "var none R3");
}

TEST_F(CompilerBoolTest, RefusedInversions) {
  compiler.setLineNr(2);
  compiler.invertBool(item(VarType::eWAVE, VarSubType::eNONE, Value("w")), global);
  run("wave w;\n\n\"a\" <= \"b\";");
  EXPECT_EQ(messageTexts(compiler),
            (std::vector<std::string>{"0 2 can't interpret wave as boolean expression",
                                      "0 2 can't logically invert a variable of type notype",
                                      "0 3 can't compare data type string with string",
                                      "0 3 can't interpret notype as boolean expression",
                                      "0 3 can't logically invert a variable of type notype"}));
}

TEST_F(CompilerBoolTest, ConditionalJumps) {
  auto pair = item(VarType::eCONST, VarSubType::eNONE, Value(1.0));
  pair->values.push_back(pair->values[0]);
  struct Case {
    Compiler::EvalPtr condition;
    std::vector<std::string> ifZero;
    std::vector<std::string> ifNotZero;
  };
  // Compile-time conditions give either one jmp or nothing, judged by integer part, so 0.5 counts
  // as zero. A var gives brz or brnz on its register. An empty result and nullptr give no code and
  // no message.
  const Case cases[] = {
      {item(VarType::eCONST, VarSubType::eNONE, Value(0.0)), {"\tjmp L"}, {}},
      {item(VarType::eCONST, VarSubType::eNONE, Value(2.0)), {}, {"\tjmp L"}},
      {item(VarType::eCVAR, VarSubType::eNONE, Value(0.5)), {"\tjmp L"}, {}},
      {item(VarType::eVAR, VarSubType::eNONE, Value(), 4), {"\tbrz R4, L"}, {"\tbrnz R4, L"}},
      {std::make_shared<EvalResults>(), {}, {}},
      {nullptr, {}, {}},
  };
  for (const Case& c : cases) {
    // The trace names the failing case by its index in cases.
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    EXPECT_EQ(listing(compiler.jumpIfZero(c.condition, "L")), c.ifZero);
    EXPECT_EQ(listing(compiler.jumpIfNotZero(c.condition, "L")), c.ifNotZero);
  }
  EXPECT_TRUE(messageTexts(compiler).empty());
  compiler.jumpIfZero(pair, "L");
  compiler.jumpIfNotZero(item(VarType::eSTRING, VarSubType::eNONE, Value("s")), "L");
  EXPECT_EQ(messageTexts(compiler), (std::vector<std::string>{"0 0 no valid argument for branch command"}));
}

}  // namespace
}  // namespace vexor::testing
