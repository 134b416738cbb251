#include "ControlFlowFixture.h"

#include "eval/EvalResults.h"
#include "eval/Resources.h"

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

// A var condition branches at run time: the if draws "end" before its
// condition and "if" after the jump; the if-else draws "if", "else", "end".
TEST(CompilerIfTest, RunTimeLayouts) {
  const Outcome ifOnly = compileRaw("void f(var x) {\n if (x) info(\"a\");\n}\nf(1);");
  EXPECT_EQ(ifOnly.listing,
            (std::vector<std::string>{"\tcwvf 5242816", "start5:", "\tst R0, 146", "\taddi R2, R0, 1",
                                      "\tbrz R2, end3", "if4:", "\tmsg a", "end3:", "ret2:", "\twwvf",
                                      "\tnop", "\tend"}));
  const Outcome ifElse =
      compileRaw("void f(var x) {\n if (x) info(\"a\"); else info(\"b\");\n}\nf(1);");
  EXPECT_EQ(ifElse.listing,
            (std::vector<std::string>{"\tcwvf 5242816", "start7:", "\tst R0, 146", "\taddi R2, R0, 1",
                                      "\tbrz R2, else5", "if4:", "\tmsg a", "\tjmp end6", "else5:",
                                      "\tmsg b", "end6:", "ret3:", "\twwvf", "\tnop", "\tend"}));
}

// A compile-time if evaluates nothing of a false body (0.5 is false); an
// if-else checks the body it does not take, so its errors count.
TEST(CompilerIfTest, CompileTimeSelection) {
  const Case cases[] = {
      {"if (1) info(\"a\");\nif (0) continue;\nif (0.5) info(\"b\");", noException, {"2 1 a"}},
      {"if (0) info(\"t\"); else info(\"f\");", noException, {"2 1 f"}},
      {"if (1) info(\"t\");\nelse continue;", evaluationFailed, {"0 2 continue statement is not supported"}},
      {"if (\"s\") info(\"t\");", evaluationFailed, {"0 1 if expects a var or const argument"}},
      {"if (\"s\") info(\"t\"); else info(\"f\");", evaluationFailed, {"0 1 if expects a var or const argument"}},
  };
  expectOutcomes(cases);
}

// Whether a definition returns on every path: a run-time if-else needs both
// bodies to return; while a definition is checked, so does a compile-time one.
TEST(CompilerIfTest, ReturnedOnEveryPath) {
  const Case cases[] = {
      {"var f(var x) {\n if (x) return 1; else return 2;\n}\nf(1);", noException, {}},
      {"var f(var x) {\n if (x) return 1; else info(\"n\");\n}\n", evaluationFailed,
       {"0 3 function 'f' reaches end without returning a var"}},
      {"const f(const x) {\n if (1) return 1; else info(\"n\");\n}\n", evaluationFailed,
       {"0 3 function 'f' reaches end without returning a const"}},
      {"const f(const x) {\n if (x) return 1;\n}\n", evaluationFailed,
       {"0 3 function 'f' reaches end without returning a const"}},
  };
  expectOutcomes(cases);
}

// The untaken body runs as a dry run and the scope's mark is put back as it
// was: inside an enclosing dry run (an untaken case) it stays set.
TEST(CompilerIfTest, CompileTimeIfElseRestoresTheDryRunMark) {
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  auto scope = globalScope(setup);
  auto tree = setup.compiler->parse("if (1) {} else {}\nif (0) {} else {}");
  for (bool mark : {true, false}) {
    scope->dryRun = mark;
    setup.compiler->evaluate(tree, scope);
    EXPECT_EQ(scope->dryRun, mark);
  }
}

// Both bodies of a run-time if-else that return keep their chains: the
// returning statement of a list keeps the chain of the code it keeps.
TEST(CompilerIfTest, AReturningIfElseKeepsItsChain) {
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  auto scope = globalScope(setup);
  auto tree = setup.compiler->parse("var f(var x) {\n var y;\n if (x) return 1; else return 2;\n}\nf(1);");
  auto result = setup.compiler->evaluate(tree, scope);
  ASSERT_TRUE(result && result->chain.head());
  EXPECT_EQ(result->chain.head()->type, Node::NodeType::branch);
  EXPECT_EQ(result->chain.head()->branches.size(), 2u);
}

}  // namespace
}  // namespace vexor::testing

namespace vexor::testing {
namespace {

// Compile-time writes: the taken body's stay, the untaken body's do not,
// also when the untaken body holds a compile-time if-else of its own, and
// a function called from a dry run or a run-time branch writes nothing.
TEST(CompilerIfTest, CompileTimeWritesOfTakenAndUntakenBodies) {
  const Case cases[] = {
      {"cvar c = 0;\nif (1) c = 1; else c = 2;\ninfo(\"%1%\", c);", noException, {"2 3 1"}},
      {"cvar c = 0;\nswitch (1) {\ncase 2:\n if (1) c = 5; else c = 6;\n c = 7;\ncase 1:\n}\ninfo(\"%1%\", c);",
       noException, {"2 8 0"}},
      {"cvar c = 0;\nvoid f() {\n c = 9;\n}\nif (1) {} else f();\ninfo(\"%1%\", c);", noException, {"2 6 0"}},
      {"cvar c = 0;\nvoid f() {\n c = 9;\n}\nvoid g(var x) {\n if (x) f();\n}\ng(1);", evaluationFailed,
       {"0 3 can't modify a cvar variable depending on a var or inside of a repeat loop"}},
  };
  expectOutcomes(cases);
}

}  // namespace
}  // namespace vexor::testing
