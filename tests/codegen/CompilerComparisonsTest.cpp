#include "CompilerFixture.h"

#include "eval/EvalResults.h"
#include "eval/Resources.h"

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

// x is a var in R1 and y one in R2; the code of each case starts after
// theirs.
struct RunTime {
  RunTime() {
    for (const char* name : {"x", "y"}) {
      scope->addVar(name, VarSubType::eNONE);
      scope->updateVar(name);
    }
  }
  Compiler::EvalPtr run(const std::string& expression) {
    return setup.compiler->evaluate(setup.compiler->parse(expression + ";"), scope);
  }

  CompilerSetup setup{AwgDeviceType::MusaroSg};
  std::shared_ptr<Resources> scope = globalScope(setup);
};

// The difference goes into R3, the truth value into R4 (R5 after the
// loaded constant); each listing shows why b is 1 exactly when it should.
TEST(CompilerComparisonsTest, RunTimeComparisonsLeaveOneOrZeroInAFreshRegister) {
  struct Case {
    const char* expression;
    std::vector<std::string> code;
  };
  const std::vector<std::string> trueFirst = {"\taddi R4, R0, 1", "\tbrgz R3, true0", "\taddi R4, R0, 0", "true0:"};
  const std::vector<std::string> falseFirst = {"\taddi R4, R0, 0", "\tbrgz R3, false0", "\taddi R4, R0, 1",
                                               "false0:"};
  const std::vector<std::string> onZero = {"\taddi R4, R0, 1", "\tbrz R3, true0", "\taddi R4, R0, 0", "true0:"};
  auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const Case cases[] = {
      {"x > 5", with({"\taddi R3, R1, -5"}, trueFirst)},
      {"5 > x", with({"\taddi R3, R1, -4"}, falseFirst)},
      {"x > y", with({"\taddi R3, R1, 0", "\tsubr R3, R2"}, trueFirst)},
      {"x < 5", with({"\taddi R3, R1, -4"}, falseFirst)},
      {"5 < x", with({"\taddi R3, R1, -5"}, trueFirst)},
      {"x < y", with({"\taddi R3, R2, 0", "\tsubr R3, R1"}, trueFirst)},
      {"x == 5", with({"\taddi R3, R1, -5"}, onZero)},
      {"5 == x", with({"\taddi R3, R1, -5"}, onZero)},
      {"x == y", with({"\taddi R3, R1, 0", "\tsubr R3, R2"}, onZero)},
  };
  for (const Case& c : cases) {
    RunTime t;
    auto result = t.run(c.expression);
    EXPECT_EQ(listing(result->asmList), c.code) << c.expression;
    ASSERT_EQ(result->values.size(), 1u) << c.expression;
    EXPECT_EQ(result->values[0].varType, VarType::eVAR) << c.expression;
    EXPECT_EQ(result->values[0].subType, VarSubType::eBOOL) << c.expression;
    EXPECT_EQ(result->values[0].reg, AsmRegister(4)) << c.expression;
    EXPECT_TRUE(messageTexts(*t.setup.compiler).empty()) << c.expression;
  }
}

// A constant that fits only an unsigned word is compared on its bit
// pattern, loaded into a register of its own when it stands on the right.
TEST(CompilerComparisonsTest, EqualityWithAnUnsignedWordConstant) {
  RunTime right;
  right.scope->addCvar("u", 3000000000.0, VarSubType::eNONE);
  EXPECT_EQ(listing(right.run("x == u")->asmList),
            (std::vector<std::string>{"\taddi R3, R1, 0", "\taddi R4, R0, 3584", "\taddiu R4, R4, 732421",
                                      "\tsubr R3, R4",
                                      "\taddi R5, R0, 1", "\tbrz R3, true0", "\taddi R5, R0, 0", "true0:"}));
  RunTime left;
  left.scope->addCvar("u", 3000000000.0, VarSubType::eNONE);
  EXPECT_EQ(listing(left.run("u == x")->asmList),
            (std::vector<std::string>{"\taddi R3, R1, 512", "\taddiu R3, R3, 316154", "\taddi R4, R0, 1",
                                      "\tbrz R3, true0", "\taddi R4, R0, 0", "true0:"}));
}

// -k and 1 - k of k = -2^31 (m) and of k = -2^31 + 1 (n) wrap in 32 bits
// to -2^31, which takes an addi/addiu pair.
TEST(CompilerComparisonsTest, TheSmallestIntegerWrapsInsteadOfOverflowing) {
  for (const char* expression : {"x > m", "x == m", "m < x", "x < n", "n > x"}) {
    RunTime t;
    t.scope->addCvar("m", -2147483648.0, VarSubType::eNONE);
    t.scope->addCvar("n", -2147483647.0, VarSubType::eNONE);
    const auto code = listing(t.run(expression)->asmList);
    ASSERT_GE(code.size(), 2u);
    EXPECT_EQ(code[0], "\taddi R3, R1, 0") << expression;
    EXPECT_EQ(code[1], "\taddiu R3, R3, 524288") << expression;
  }
}

// > and < take the left operand's kind, == is always a cvar, and the
// derived operators lose the boolean sub-type.
TEST(CompilerComparisonsTest, FoldedComparisons) {
  struct Case {
    const char* expression;
    VarType type;
    VarSubType subType;
    int value;
  };
  const Case cases[] = {
      {"3 > 2", VarType::eCONST, VarSubType::eBOOL, 1},   {"c > 2", VarType::eCVAR, VarSubType::eBOOL, 1},
      {"2 > c", VarType::eCONST, VarSubType::eBOOL, 0},   {"2.5 > 2", VarType::eCONST, VarSubType::eBOOL, 1},
      {"0.5 < 0.2", VarType::eCONST, VarSubType::eBOOL, 0}, {"1 == 1", VarType::eCVAR, VarSubType::eBOOL, 1},
      {"1 <= 3", VarType::eCONST, VarSubType::eNONE, 1},  {"1 != 1", VarType::eCVAR, VarSubType::eNONE, 0},
      {"(1 > 0) == 1", VarType::eCVAR, VarSubType::eBOOL, 1},
      {"(1 > 0) == 1.0000000000000002", VarType::eCVAR, VarSubType::eBOOL, 0},
  };
  for (const Case& c : cases) {
    RunTime t;
    t.scope->addCvar("c", 3.0, VarSubType::eNONE);
    auto result = t.run(c.expression);
    ASSERT_EQ(result->values.size(), 1u) << c.expression;
    EXPECT_EQ(result->values[0].varType, c.type) << c.expression;
    EXPECT_EQ(result->values[0].subType, c.subType) << c.expression;
    EXPECT_EQ(result->values[0].value, Value(c.value)) << c.expression;
    EXPECT_TRUE(result->asmList.empty()) << c.expression;
  }
}

// A pair that neither folds nor computes in a register is refused: the
// result keeps the text written but holds no item.
TEST(CompilerComparisonsTest, RefusedPairsLeaveNoItem) {
  struct Case {
    const char* expression;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"\"a\" > \"b\"", "a > b", "can't compare data type string with string"},
      {"\"a\" < 1", "a < 1", "can't compare data type string with const"},
      {"1 == \"b\"", "1 == b", "can't compare data type const with string"},
  };
  for (const Case& c : cases) {
    RunTime t;
    auto result = t.run(c.expression);
    EXPECT_TRUE(result->values.empty()) << c.expression;
    EXPECT_EQ(result->text, c.text) << c.expression;
    const auto& messages = t.setup.compiler->getCompileMessages();
    ASSERT_FALSE(messages.empty()) << c.expression;
    EXPECT_EQ(messages.back().text, c.message) << c.expression;
  }
}

TEST(CompilerComparisonsTest, ADerivedRunTimeComparisonIsNoLongerBoolean) {
  RunTime t;
  auto result = t.run("x <= 3");
  EXPECT_EQ(listing(result->asmList).back(), "\txnori R5, R4, -2");
  ASSERT_EQ(result->values.size(), 1u);
  EXPECT_EQ(result->values[0].subType, VarSubType::eNONE);
  EXPECT_EQ(result->values[0].reg, AsmRegister(5));
}

}  // namespace
}  // namespace vexor::testing
