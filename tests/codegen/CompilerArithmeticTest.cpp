/*
 * Checks how the compiler evaluates arithmetic: numbers known at compile time fold into doubles,
 * expressions on run-time vars become register code, and refused operand combinations leave no
 * code and one error. Each test either compiles a whole program and compares the message texts, or
 * runs one expression through the VarsXY fixture and inspects the values and listing of the
 * returned EvalResults. In each message text the second number is the program line; errors carry 0
 * first, info output 2 and out-of-range notices 1. Wave and string results are checked through the
 * wavetable and the joined texts.
 */
#include "CompilerFixture.h"

#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "waveforms/WaveformFront.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vexor::testing {
namespace {

class CompilerArithmeticTest : public ::testing::Test, protected VarsXY {};

TEST_F(CompilerArithmeticTest, CompileTimeNumbersFoldIntoDoubles) {
  compiler.compile("cvar c = 2;\n"
      "info(\"%1% %2% %3% %4% %5% %6% %7% %8%\", 1 + 2, 7 % 2.5, -7 % 2, 6 / 4, 2 * 3, 1 - 2.5, -c, +c);");
  EXPECT_EQ(messageTexts(compiler), (std::vector<std::string>{"2 2 3 2 -1 1.5 6 -1.5 -2 2"}));
  run("cvar c = 2;");
  struct Case {
    const char* expression;
    VarType type;
  };
  // A binary operation with a cvar stays a cvar, while negating one yields a const; every folded
  // result is a DOUBLE.
  const Case cases[] = {
      {"1 + 2;", VarType::eCONST}, {"1 + c;", VarType::eCVAR}, {"c * 2;", VarType::eCVAR},
      {"-c;", VarType::eCONST},    {"c % 2;", VarType::eCVAR},
  };
  for (const Case& c : cases) {
    auto result = run(c.expression);
    ASSERT_EQ(result->values.size(), 1u) << c.expression;
    EXPECT_EQ(result->values[0].varType, c.type) << c.expression;
    EXPECT_EQ(result->values[0].value.type(), Value::DOUBLE) << c.expression;
  }
}

// The fresh register is R3; the vars' own code comes first.
TEST(CompilerArithmeticCode, RunTimeArithmetic) {
  struct Case {
    const char* expression;
    std::vector<std::string> code;
  };
  // In these listings x lives in R1, y in R2 and R0 reads as zero, so "5 - x" loads 5 and then
  // subtracts. Multiplying by a whole number walks its bits after the leading one: each bit
  // doubles with ssl and a set bit then adds x, so 5 (binary 101) gives double, double, add and 6
  // (binary 110) gives double, add, double.
  const Case cases[] = {
      {"x + 5;", {"\taddi R3, R1, 5"}},
      {"5 + x;", {"\taddi R3, R1, 5"}},
      {"x + y;", {"\taddi R3, R1, 0", "\taddr R3, R2"}},
      {"x - 5;", {"\taddi R3, R1, -5"}},
      {"5 - x;", {"\taddi R3, R0, 5", "\tsubr R3, R1"}},
      {"x - y;", {"\taddi R3, R1, 0", "\tsubr R3, R2"}},
      {"x * 0;", {"\taddi R3, R0, 0"}},
      {"x * 1;", {"\taddi R3, R1, 0"}},
      {"x * 2.0;", {"\taddi R3, R1, 0", "\tssl R3, R0"}},
      {"5 * x;", {"\taddi R3, R1, 0", "\tssl R3, R0", "\tssl R3, R0", "\taddr R3, R1"}},
      {"x * 6;", {"\taddi R3, R1, 0", "\tssl R3, R0", "\taddr R3, R1", "\tssl R3, R0"}},
      {"-x;", {"\taddi R3, R0, 0", "\tsubr R3, R1"}},
      {"x++ + 1;", {"\taddi R3, R1, 0", "\taddi R1, R1, 1", "\taddi R4, R3, 1"}},
  };
  // For "x++ + 1" the listing copies the old x into R3 before incrementing R1, so the sum in R4
  // uses the value from before the increment.
  for (const Case& c : cases) {
    VarsXY t;
    auto result = t.run(c.expression);
    EXPECT_EQ(listing(result->asmList), c.code) << c.expression;
    ASSERT_EQ(result->values.size(), 1u) << c.expression;
    EXPECT_EQ(result->values[0].varType, VarType::eVAR) << c.expression;
    EXPECT_TRUE(messageTexts(t.compiler).empty()) << c.expression;
  }
}

// 2^31 arrives as the bit pattern of -2^31, whose negation wraps to itself.
TEST_F(CompilerArithmeticTest, SubtractingTwoToTheThirtyFirstWraps) {
  // 524288 is 2^31 / 4096: the addiu immediate counts in units of 4096 above the 12 bits addi
  // carries, as 524287 * 4096 + 4095 = 2^31 - 1 in the next test shows.
  EXPECT_EQ(listing(run("x - 2147483648;")->asmList),
            (std::vector<std::string>{"\taddi R3, R1, 0", "\taddiu R3, R3, 524288"}));
  EXPECT_TRUE(messageTexts(compiler).empty());
}

// A number beside a var becomes its immediate truncated toward zero; from
// 2^31 to 2^32 it is the bit pattern, and beyond it the value is refused and
// the nearest end of the range taken. (Whole literals arrive in 32 bits.)
TEST(CompilerArithmeticCode, NumbersBecomeImmediatesAtEveryEdgeOfTheirRange) {
  struct Case {
    const char* expression;
    std::vector<std::string> code;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"x + 2.7;", {"\taddi R3, R1, 2"}, {}},
      {"x - 2.7;", {"\taddi R3, R1, -2"}, {}},
      {"x + -2.7;", {"\taddi R3, R1, -2"}, {}},
      {"2.7 - x;", {"\taddi R3, R0, 2", "\tsubr R3, R1"}, {}},
      {"x + 4294967295;", {"\taddi R3, R1, -1"}, {}},
      {"x + 2147483647.9;", {"\taddi R3, R1, 4095", "\taddiu R3, R3, 524287"}, {}},
      {"x + -2147483648.9;", {"\taddi R3, R1, 0", "\taddiu R3, R3, 524288"}, {}},
      {"x + 3000000000.5;", {"\taddi R3, R1, 3584", "\taddiu R3, R3, 732421"}, {}},
      {"x + 4294967296.5;",
       {"\taddi R3, R1, 4095", "\taddiu R3, R3, 524287"},
       {"1 1 value 4.29497e+09 is out of range for 32 bits"}},
      {"x + -2147483649.5;",
       {"\taddi R3, R1, 0", "\taddiu R3, R3, 524288"},
       {"1 1 value -2.14748e+09 is out of range for 32 bits"}},
  };
  for (const Case& c : cases) {
    VarsXY t;
    auto result = t.run(c.expression);
    EXPECT_EQ(listing(result->asmList), c.code) << c.expression;
    EXPECT_EQ(messageTexts(t.compiler), c.messages) << c.expression;
  }
}

TEST(CompilerArithmeticCode, RefusedArithmetic) {
  struct Case {
    const char* expression;
    const char* message;
  };
  const Case cases[] = {
      {"x * 2.5;", "a var variable can just be multiplied with a natural number"},
      {"x * -2;", "a var variable can just be multiplied with a natural number"},
      {"x * y;", "can't multiply a var and a var variable"},
      {"x / 2;", "division is not supported for var, only for const"},
      {"1 / 0;", "division by zero"},
      {"1 / -0.0;", "division by zero"},
      {"\"a\" + 1;", "can't add variables of type string and const"},
      {"\"a\" - \"b\";", "can't subtract variables of type string and string"},
      {"\"a\" / 2;", "can't divide a string and a const variable"},
      {"x % 2;", "can't apply modulo on a var with a const variable"},
      {"-\"s\";", "only const or var types can be negated, string given"},
  };
  for (const Case& c : cases) {
    VarsXY t;
    auto result = t.run(c.expression);
    EXPECT_TRUE(result->asmList.empty()) << c.expression;
    EXPECT_EQ(messageTexts(t.compiler), (std::vector<std::string>{std::string("0 1 ") + c.message}))
        << c.expression;
  }
}

TEST_F(CompilerArithmeticTest, StringsJoinAndARemainderByZeroIsNotANumber) {
  auto joined = run("\"ab\" + \"cd\";");
  ASSERT_EQ(joined->values.size(), 1u);
  EXPECT_EQ(joined->values[0].varType, VarType::eSTRING);
  EXPECT_EQ(joined->values[0].value, Value("abcd"));
  // Unlike 1 / 0, a remainder by zero is no error: it folds to NaN with no message.
  auto remainder = run("5 % 0;");
  ASSERT_EQ(remainder->values.size(), 1u);
  EXPECT_TRUE(std::isnan(remainder->values[0].value.toDouble()));
  EXPECT_TRUE(messageTexts(compiler).empty());
}

// A string lengthened in place keeps every copy taken of it before, and a
// string joined to itself reads its old text twice.
TEST_F(CompilerArithmeticTest, AStringGrownByJoinsLeavesItsCopiesAlone) {
  // t, u and each p are taken before s or k grows, so their texts must stay as they were; s = s +
  // s must read "abx" twice.
  compiler.compile("string s = \"ab\";\nstring t = s;\ns = s + \"x\";\nstring u = s;\ns = s + s;\n"
                   "t = t + \"y\";\ncvar i;\nstring k = \"\";\n"
                   "for (i = 0; i < 3; i++) {\n  string p = k;\n  k = k + \"cd\";\n  info(\"%1%|%2%\", p, k);\n}\n"
                   "info(\"%1% %2% %3%\", s, t, u);");
  EXPECT_EQ(messageTexts(compiler), (std::vector<std::string>{"2 12 |cd", "2 12 cd|cdcd", "2 12 cdcd|cdcdcd",
                                                              "2 14 abxabx aby abx"}));
}

// A string doubled again and again stops at the length limit, with an
// error, instead of filling the memory.
TEST_F(CompilerArithmeticTest, JoinedStringsStopAtTheLengthLimit) {
  run("cvar i;\nstring s = \"ab\";\nfor (i = 0; i < 40; i++) {\n  s = s + s;\n}");
  const std::vector<std::string> messages = messageTexts(compiler);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0],
            "0 4 joining two strings would make a text of 2097152 characters, more than the limit of 1048576");
}

// Each wave expression gives the samples of the rule, sample by sample.
TEST_F(CompilerArithmeticTest, WaveArithmeticRunsTheWaveformFunctions) {
  run("wave w = ramp(100, -0.4, 0.4);");
  // A wave variable reads as its waveform's name, which the wavetable resolves to the ramp's
  // samples.
  const std::vector<double> w = setup.wavetable->getWaveformByName(
      global->readWave("w", EDirection::eIN).value.toString())->signal.samples;
  struct Case {
    const char* expression;
    std::function<double(double)> sample;
  };
  const Case cases[] = {
      {"w + 0.5;", [](double s) { return s + 0.5; }}, {"0.5 + w;", [](double s) { return s + 0.5; }},
      {"w - 0.5;", [](double s) { return s - 0.5; }}, {"0.5 - w;", [](double s) { return 0.5 - s; }},
      {"w * 2;", [](double s) { return 2 * s; }},     {"2 * w;", [](double s) { return 2 * s; }},
      {"w / 4;", [](double s) { return s / 4; }},     {"w + w;", [](double s) { return 2 * s; }},
      {"w - w;", [](double) { return 0.0; }},         {"w * w;", [](double s) { return s * s; }},
      {"-w;", [](double s) { return -s; }},
  };
  // Every 33rd sample is compared, within 1e-12, against the lambda applied to the ramp's sample
  // at that index; each result must keep the ramp's length.
  for (const Case& c : cases) {
    auto result = run(c.expression);
    ASSERT_TRUE(result->waveform()) << c.expression;
    const auto& samples = result->waveform()->signal.samples;
    ASSERT_EQ(samples.size(), w.size()) << c.expression;
    for (std::size_t i = 0; i < w.size(); i += 33) EXPECT_NEAR(samples[i], c.sample(w[i]), 1e-12) << c.expression;
  }
  EXPECT_TRUE(messageTexts(compiler).empty());
  run("2 / w;\nw / 0;\nw + \"a\";");
  EXPECT_EQ(messageTexts(compiler),
            (std::vector<std::string>{"0 1 can't divide a const by a wave", "0 2 division by zero",
                                      "0 3 can't add variables of type wave and string"}));
}

// While a function is checked at its definition, a parameter carries no
// real value: wave arithmetic hands it back, and a division or remainder
// by a const parameter computes nothing.
TEST_F(CompilerArithmeticTest, ParametersOfAFunctionBeingCheckedPassThrough) {
  // Builds an EvalResults holding one value of the given type and subtype; eARG marks a function
  // parameter.
  auto item = [](VarType type, const Value& value, VarSubType subType) {
    auto result = std::make_shared<EvalResults>();
    result->setValue(type, subType, value);
    return result;
  };
  auto wave = item(VarType::eWAVE, Value("p"), VarSubType::eARG);
  auto zero = item(VarType::eCONST, Value(0), VarSubType::eARG);
  auto one = item(VarType::eCONST, Value(1.0), VarSubType::eNONE);
  // Counting the wavetable's entries before and after shows that none of the operations below
  // creates a waveform.
  const auto before = std::distance(setup.wavetable->begin(), setup.wavetable->end());
  EXPECT_EQ(compiler.evalPlus(wave, one, global), wave);
  EXPECT_EQ(compiler.evalMinus(one, wave, global), wave);
  EXPECT_EQ(compiler.evalMult(wave, one, global), wave);
  // Even with a zero divisor, dividing a parameter wave hands the same wave back and reports
  // nothing.
  EXPECT_EQ(compiler.evalDiv(wave, zero), wave);
  // A const divided or reduced by a zero parameter gives 0 marked eARG, not an error or NaN.
  for (const auto& quotient : {compiler.evalDiv(one, zero), compiler.evalMod(one, zero)}) {
    ASSERT_EQ(quotient->values.size(), 1u);
    EXPECT_EQ(quotient->values[0].subType, VarSubType::eARG);
    EXPECT_EQ(quotient->values[0].value.toDouble(), 0.0);
  }
  EXPECT_EQ(std::distance(setup.wavetable->begin(), setup.wavetable->end()), before);
  EXPECT_TRUE(messageTexts(compiler).empty());
}

}  // namespace
}  // namespace vexor::testing
