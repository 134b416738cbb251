#include "CompilerFixture.h"

#include "eval/EvalResults.h"
#include "eval/Resources.h"

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

// A compiler with a var x in R1.
struct Stepping {
  Stepping() {
    global->addVar("x", VarSubType::eNONE);
    global->updateVar("x");
  }
  Compiler::EvalPtr run(const std::string& program, const std::shared_ptr<Resources>& scope = nullptr) {
    return compiler.evaluate(compiler.parse(program), scope ? scope : global);
  }

  CompilerSetup setup{AwgDeviceType::MusaroSg};
  Compiler& compiler = *setup.compiler;
  std::shared_ptr<Resources> global = globalScope(setup);
};

class CompilerIncrementTest : public ::testing::Test, protected Stepping {};

// The postfix forms yield the old value in a fresh register, the prefix
// forms the variable's own register after the step.
TEST_F(CompilerIncrementTest, AVarStepsItsRegister) {
  struct Case {
    const char* program;
    std::vector<std::string> code;
    int reg;
  };
  const Case cases[] = {
      {"x++;", {"\taddi R2, R1, 0", "\taddi R1, R1, 1"}, 2},
      {"x--;", {"\taddi R2, R1, 0", "\taddi R1, R1, -1"}, 2},
      {"++x;", {"\taddi R1, R1, 1"}, 1},
      {"--x;", {"\taddi R1, R1, -1"}, 1},
  };
  for (const Case& c : cases) {
    Stepping t;
    auto result = t.run(c.program);
    EXPECT_EQ(listing(result->asmList), c.code) << c.program;
    ASSERT_EQ(result->values.size(), 1u) << c.program;
    EXPECT_EQ(result->values[0].varType, VarType::eVAR) << c.program;
    EXPECT_EQ(result->values[0].reg, AsmRegister(c.reg)) << c.program;
  }
}

TEST_F(CompilerIncrementTest, ACvarStepsItsScopeEntry) {
  compiler.compile("cvar i = 3;\ninfo(\"%1% %2% %3% %4% %5%\", i++, ++i, i--, --i, i);");
  EXPECT_EQ(messageTexts(compiler), (std::vector<std::string>{"2 2 3 5 5 3 3"}));
  run("cvar i = 3;");
  auto result = run("i++;");
  ASSERT_EQ(result->values.size(), 1u);
  EXPECT_EQ(result->values[0].varType, VarType::eCVAR);
  EXPECT_EQ(result->values[0].value, Value(3.0));
}

// Every step lacks one operand; a run of steps in one compiler still reads
// each absent one as empty, whatever the steps before it did.
TEST_F(CompilerIncrementTest, StepsInARowEachReadAnEmptyOtherOperand) {
  run("cvar i = 3;");
  struct Case {
    const char* program;
    const char* text;
    VarType type;
  };
  const Case cases[] = {
      {"x++;", "x++", VarType::eVAR},  {"++x;", "x++", VarType::eVAR},   {"i--;", "i--", VarType::eCVAR},
      {"--i;", "i--", VarType::eCVAR}, {"x--;", "x--", VarType::eVAR},   {"++i;", "i++", VarType::eCVAR},
  };
  for (const Case& c : cases) {
    auto result = run(c.program);
    EXPECT_EQ(result->text, c.text) << c.program;
    ASSERT_EQ(result->values.size(), 1u) << c.program;
    EXPECT_EQ(result->values[0].varType, c.type) << c.program;
  }
  EXPECT_EQ(global->readCvar("i", EDirection::eOUT).value, Value(2.0));
  EXPECT_TRUE(messageTexts(compiler).empty());
}

// A cvar under a branch that depends on a var may not change: the prefix
// form still yields the stepped value.
TEST_F(CompilerIncrementTest, RefusedSteps) {
  run("cvar i = 1;\nconst c = 1;\nstring s = \"a\";");
  auto branch = global->createSubScope("branch");
  branch->setState(Resources::State::Branch);
  compiler.setLineNr(7);
  auto prefix = run("\n\n\n\n\n\n\n++i;", branch);
  ASSERT_EQ(prefix->values.size(), 1u);
  EXPECT_EQ(prefix->values[0].value, Value(2.0));
  run("\n\n\n\n\n\n\n\ni--;\nc++;\ns--;", branch);
  EXPECT_EQ(messageTexts(compiler),
            (std::vector<std::string>{"0 8 can't increment cvar value i", "0 9 can't decrement cvar value i",
                                      "0 10 can't increment const value c", "0 11 can't decrement string value s"}));
  EXPECT_EQ(global->readCvar("i", EDirection::eOUT).value, Value(1.0));
}

}  // namespace
}  // namespace vexor::testing
