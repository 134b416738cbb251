/*
 * Checks bitwise, shift and logical operators: constants fold to integers, run-time operands
 * become register code with constant shifts unrolled and run-time shifts looped, and refused
 * operand types give error messages. Negative operands are reported yet still folded, and operands
 * beyond 32 bits end the compilation with a numeric conversion error. Boolean constants beside a
 * var are folded where they alone decide the result.
 */
#include "CompilerFixture.h"

#include "eval/EvalResults.h"
#include "eval/Resources.h"

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

class CompilerBitwiseTest : public ::testing::Test, protected VarsXY {};

// A shift count is taken modulo 32, a negative one shifting the other way;
// -2^31 (m) shifts by nothing.
TEST_F(CompilerBitwiseTest, CompileTimeNumbersFoldIntoIntegers) {
  compiler.compile("cvar m = -2147483648;\n"
                   "info(\"%1% %2% %3% %4% %5% %6% %7% %8%\",\n"
                   "  12 & 10, 12 | 3, ~5, 1 << 3, 1 << -1, -16 >> 2, 1 << 33, 1 >> -33);\n"
                   "info(\"%1% %2%\", 1 << m, 3 >> m);");
  EXPECT_EQ(messageTexts(compiler), (std::vector<std::string>{"2 2 8 15 -6 8 0 -4 2 2", "2 4 1 3"}));
}

TEST_F(CompilerBitwiseTest, NegativeOperandsAreReportedAndFoldedAllTheSame) {
  const auto orNegative = run("5 | -1;");
  const auto notNegative = run("\n~(-1);");
  ASSERT_EQ(orNegative->values.size(), 1u);
  // The folded results follow two's complement: 5 | -1 is -1 and ~(-1) is 0.
  EXPECT_EQ(orNegative->values[0].value, Value(-1));
  ASSERT_EQ(notNegative->values.size(), 1u);
  EXPECT_EQ(notNegative->values[0].value, Value(0));
  EXPECT_EQ(messageTexts(compiler),
            (std::vector<std::string>{
                "0 1 attempting to perform a bitwise operation on a negative operand. Operands supplied: 5 and -1.",
                "0 2 attempting to perform a bitwise operation on a negative operand. Operand supplied: -1."}));
}

// Comparisons and bitwise operators fold to integers, literals and
// variables hold doubles: an equality across the two still holds.
TEST_F(CompilerBitwiseTest, AFoldedIntegerEqualsTheSameDouble) {
  // Each comparison must print 1: (c & 1) is 1, (c | 4) is 7 and (c << 1) equals c * 2 = 6.
  compiler.compile("cvar c = 3;\ninfo(\"%1% %2% %3%\", (c & 1) == 1, (c | 4) == 7.0, (c << 1) == c * 2);");
  EXPECT_EQ(messageTexts(compiler), (std::vector<std::string>{"2 2 1 1 1"}));
}

TEST(CompilerBitwiseCode, RunTimeBitwiseAndShifts) {
  struct Case {
    const char* expression;
    std::vector<std::string> code;
  };
  // ~x is computed as -1 - x. A constant count is unrolled into single ssl or ssr steps, taken
  // modulo 32 with a negative count shifting the other way, so 34 gives two right shifts. A
  // run-time count y branches: a positive one shifts left y & 31 times, a negative one right (-y)
  // & 31 times, and a zero count or masked zero jumps straight to end0. For 3 >> y the constant is
  // first loaded into R4 and the two directions swap.
  const Case cases[] = {
      {"x & 15;", {"\tandi R3, R1, 15"}},
      {"15 & x;", {"\tandi R3, R1, 15"}},
      {"x | 6;", {"\tori R3, R1, 6"}},
      {"x & y;", {"\taddi R3, R1, 0", "\tandr R3, R2"}},
      {"x | y;", {"\taddi R3, R1, 0", "\torr R3, R2"}},
      {"~x;", {"\taddi R3, R0, -1", "\tsubr R3, R1"}},
      {"x << 3;", {"\taddi R3, R1, 0", "\tssl R3, R0", "\tssl R3, R0", "\tssl R3, R0"}},
      {"x << 0;", {"\taddi R3, R1, 0"}},
      {"x >> -2;", {"\taddi R3, R1, 0", "\tssl R3, R0", "\tssl R3, R0"}},
      {"x >> 34;", {"\taddi R3, R1, 0", "\tssr R3, R0", "\tssr R3, R0"}},
      {"x << y;",
       {"\taddi R3, R1, 0", "\tbrgz R2, shift0", "\tbrz R2, end0", "\taddi R4, R0, 0", "\tsubr R4, R2",
        "\tandi R4, R4, 31", "\tbrz R4, end0", "iloop0:", "\tssr R3, R0", "\taddi R4, R4, -1", "\tbrgz R4, iloop0",
        "\tjmp end0", "shift0:", "\tandi R4, R2, 31", "\tbrz R4, end0", "loop0:", "\tssl R3, R0",
        "\taddi R4, R4, -1", "\tbrgz R4, loop0", "end0:"}},
      {"3 >> y;",
       {"\taddi R4, R0, 3", "\taddi R3, R4, 0", "\tbrgz R2, shift0", "\tbrz R2, end0", "\taddi R5, R0, 0",
        "\tsubr R5, R2", "\tandi R5, R5, 31", "\tbrz R5, end0", "iloop0:", "\tssl R3, R0", "\taddi R5, R5, -1",
        "\tbrgz R5, iloop0", "\tjmp end0", "shift0:", "\tandi R5, R2, 31", "\tbrz R5, end0", "loop0:",
        "\tssr R3, R0", "\taddi R5, R5, -1", "\tbrgz R5, loop0", "end0:"}},
  };
  for (const Case& c : cases) {
    VarsXY t;
    auto result = t.run(c.expression);
    EXPECT_EQ(listing(result->asmList, labelsInOrder), c.code) << c.expression;
    ASSERT_EQ(result->values.size(), 1u) << c.expression;
    EXPECT_EQ(result->values[0].varType, VarType::eVAR) << c.expression;
    // Every result lands in R3, the first register after those of x and y.
    EXPECT_EQ(result->values[0].reg, AsmRegister(3)) << c.expression;
    EXPECT_TRUE(messageTexts(t.compiler).empty()) << c.expression;
  }
}

// The code computing a run-time count runs before the shift.
TEST_F(CompilerBitwiseTest, TheCountsCodeComesFirst) {
  // y + 1 is computed into R3 before x is copied into R4, the register the shift works on.
  const auto code = listing(run("x << (y + 1);")->asmList);
  ASSERT_GE(code.size(), 2u);
  EXPECT_EQ(code[0], "\taddi R3, R2, 1");
  EXPECT_EQ(code[1], "\taddi R4, R1, 0");
}

// A boolean constant beside a var either decides alone (the var's code
// drops out) or leaves the var's truth value deciding.
TEST(CompilerBitwiseCode, ABooleanConstantBesideAVar) {
  struct Case {
    const char* expression;
    std::vector<std::string> code;
    VarType type;
  };
  // truth turns the value in R3 into 0 or 1 in R4: cleared first, left at 0 if R3 is zero, else
  // set to 1.
  const std::vector<std::string> truth = {"\taddi R4, R0, 0", "\tbrz R3, bool0", "\taddi R4, R0, 1", "bool0:"};
  const std::vector<std::string> xPlusOne = {"\taddi R3, R1, 1"};
  auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // A false constant under & and a true one under | or || decide alone, so the var's code vanishes
  // and a const results; a true one under & or && and a false one under | leave the truth value of
  // x + 1 as the var result.
  const Case cases[] = {
      {"(x + 1) & (1 > 2);", {}, VarType::eCONST},
      {"(1 > 2) & (x + 1);", {}, VarType::eCONST},
      {"(x + 1) | (1 < 2);", {}, VarType::eCONST},
      {"(x + 1) & (1 < 2);", with(xPlusOne, truth), VarType::eVAR},
      {"(x + 1) | (1 > 2);", with(xPlusOne, truth), VarType::eVAR},
      {"(x + 1) && (1 < 2);", with(xPlusOne, truth), VarType::eVAR},
      {"(x + 1) || (1 < 2);", {}, VarType::eCONST},
  };
  for (const Case& c : cases) {
    VarsXY t;
    auto result = t.run(c.expression);
    EXPECT_EQ(listing(result->asmList), c.code) << c.expression;
    ASSERT_EQ(result->values.size(), 1u) << c.expression;
    EXPECT_EQ(result->values[0].varType, c.type) << c.expression;
    EXPECT_EQ(result->values[0].subType, VarSubType::eBOOL) << c.expression;
  }
}

// Both operands are converted and combined: no short-circuit.
TEST_F(CompilerBitwiseTest, LogicalOperatorsCombineTwoTruthValues) {
  // Each operand is turned into 0 or 1 in its own register before andr combines them.
  EXPECT_EQ(listing(run("x && y;")->asmList),
            (std::vector<std::string>{"\taddi R3, R0, 0", "\tbrz R1, bool0", "\taddi R3, R0, 1", "bool0:",
                                      "\taddi R4, R0, 0", "\tbrz R2, bool1", "\taddi R4, R0, 1", "bool1:",
                                      "\taddi R5, R3, 0", "\tandr R5, R4"}));
  // After "2 1": 2 && 0.5 gives 0, 2 || 0 gives 1, and an empty string || 0 gives 0.
  compiler.compile("info(\"%1% %2% %3%\", 2 && 0.5, 2 || 0, \"\" || 0);");
  EXPECT_EQ(messageTexts(compiler), (std::vector<std::string>{"2 1 0 1 0"}));
}

// An operand beyond 32 bits ends the compilation. With both beyond, & and |
// report their left operand's overflow, a shift its count's.
TEST(CompilerBitwiseCode, AFoldedOperandBeyondThirtyTwoBits) {
  struct Case {
    const char* program;
    const char* message;
  };
  // 5e9 and -5e9 lie outside 32 bits; for & and | the left operand's sign names the overflow, for
  // the shifts the count's sign.
  const Case cases[] = {
      {"const a = 5e9 & -5e9;", "0 1 bad numeric conversion: positive overflow"},
      {"const a = -5e9 | 5e9;", "0 1 bad numeric conversion: negative overflow"},
      {"const a = 5e9 << -5e9;", "0 1 bad numeric conversion: negative overflow"},
      {"const a = -5e9 >> 5e9;", "0 1 bad numeric conversion: positive overflow"},
  };
  for (const Case& c : cases) {
    const CompileOutcome outcome = compileOn(AwgDeviceType::MusaroSg, c.program);
    // The error must differ from "<no exception>", so the compilation has to throw.
    EXPECT_NE(outcome.error, "<no exception>") << c.program;
    EXPECT_EQ(outcome.messages, (std::vector<std::string>{c.message})) << c.program;
  }
}

TEST(CompilerBitwiseCode, RefusedBitwiseOperations) {
  struct Case {
    const char* expression;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"x & \"a\";", {"0 1 can't apply bitwise AND on a var and a string variable"}},
      {"\"a\" | 1;", {"0 1 can't apply bitwise OR on a string and a const variable"}},
      {"\"a\" << 1;", {"0 1 can't shift a string variable depending on a const"}},
      {"x << \"a\";", {"0 1 can't shift a var variable depending on a string"}},
      {"~\"a\";", {"0 1 only const or var types can be inverted, string given"}},
      {"w && x;",
       {"0 1 can't interpret wave as boolean expression", "0 1 can't apply bitwise AND on a notype and a var variable"}},
  };
  for (const Case& c : cases) {
    VarsXY t;
    // Each case first declares wave w so that "w && x" has a wave operand; that case reports both
    // the failed boolean conversion and the AND on the resulting notype.
    t.run("wave w;");
    t.run(c.expression);
    EXPECT_EQ(messageTexts(t.compiler), c.messages) << c.expression;
  }
}

}  // namespace
}  // namespace vexor::testing
