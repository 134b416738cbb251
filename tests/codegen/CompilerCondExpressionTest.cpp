#include "ControlFlowFixture.h"

#include "eval/EvalResults.h"

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

// A var condition: both arms fill one fresh register behind the branch. The
// check of the definition drew else0 and end1, the call ret2, else3, end4.
TEST(CompilerCondExpressionTest, RunTimeLayout) {
  const Outcome outcome = compileRaw("var f(var x) {\n return x ? 1 : x;\n}\nf(1);");
  EXPECT_EQ(outcome.error, noException);
  EXPECT_EQ(outcome.listing,
            (std::vector<std::string>{"\tcwvf 5242816", "start5:", "\tst R0, 146", "\taddi R3, R0, 1",
                                      "\tbrz R3, else3", "\taddi R5, R0, 1", "\tjmp end4", "else3:",
                                      "\taddi R5, R3, 0", "end4:", "\taddi R4, R5, 0", "\tjmp ret2",
                                      "ret2:", "\twwvf", "\tnop", "\tend"}));
}

// A compile-time condition selects an arm by its integer part; both arms are
// evaluated; an arm that holds no number refuses a run-time condition.
TEST(CompilerCondExpressionTest, Values) {
  const Case cases[] = {
      {"info(\"%1%\", 1 ? 2 : 3);", noException, {"2 1 2"}},
      {"info(\"%1%\", 0.5 ? 2 : 3);", noException, {"2 1 3"}},
      {"info(\"%1%\", 1 ? \"a\" : 3);", noException, {"2 1 a"}},
      {"info(\"%1%\", 1 ? 2 : nothing());", evaluationFailed,
       {"0 1 called function 'nothing' without arguments; string or const arguments expected"}},
      {"void f(var x) {\n info(\"%1%\", x ? \"s\" : 2);\n}\nf(1);", evaluationFailed,
       {"0 2 can't modify a string variable depending on a var or inside of a repeat loop",
        "0 2 function 'info' expected more arguments with the given string"}},
      {"info(\"%1%\", \"s\" ? 1 : 2);", evaluationFailed,
       {"0 1 conditional expression expects a var, cvar or const argument",
        "0 1 function 'info' expected more arguments with the given string"}},
  };
  expectOutcomes(cases);
}

// An arm whose code is kept keeps its chain, as one of the branch's bodies.
TEST(CompilerCondExpressionTest, ArmChainsHangUnderTheBranch) {
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  auto scope = globalScope(setup);
  auto tree = setup.compiler->parse(
      "var g(var x) {\n var y;\n if (x) {}\n return x;\n}\n"
      "var f(var x) {\n return x ? g(x) : 2;\n}\nf(1);");
  auto result = setup.compiler->evaluate(tree, scope);
  ASSERT_TRUE(result && result->chain.head());
  const auto& branch = result->chain.head();
  EXPECT_EQ(branch->type, Node::NodeType::branch);
  ASSERT_EQ(branch->branches.size(), 2u);
  ASSERT_TRUE(branch->branches[0]);
  EXPECT_EQ(branch->branches[0]->type, Node::NodeType::branch);
  EXPECT_FALSE(branch->branches[1]);
}

}  // namespace
}  // namespace vexor::testing
