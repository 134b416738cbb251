#include "ControlFlowFixture.h"

#include "eval/EvalResults.h"
#include "eval/Resources.h"

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

// Each call expands the body anew: its own return label (drawn before the
// arguments), parameter registers and result register.
TEST(CompilerFunctionsTest, CallsExpandInPlace) {
  const Outcome outcome =
      compileRaw("var f(var x) {\n return x;\n}\nvar g(var x) {\n return 5;\n}\nf(g(1));\nf(2);");
  EXPECT_EQ(outcome.error, noException);
  EXPECT_EQ(outcome.listing,
            (std::vector<std::string>{"\tcwvf 5242816", "start3:", "\tst R0, 146", "\taddi R3, R0, 1",
                                      "\taddi R4, R0, 5", "\tjmp ret1", "ret1:", "\taddi R5, R4, 0",
                                      "\taddi R6, R5, 0", "\tjmp ret0", "ret0:", "\taddi R7, R0, 2",
                                      "\taddi R8, R7, 0", "\tjmp ret2", "ret2:", "\twwvf", "\tnop",
                                      "\tend"}));
}

// Overloads: var, const and cvar parameters match one another, the first
// fitting definition wins; compile-time results come back as values.
TEST(CompilerFunctionsTest, OverloadsAndValues) {
  const Case cases[] = {
      {"const f(const a) {\n return a;\n}\nstring f(string s) {\n return s;\n}\n"
       "info(\"%1% %2%\", f(4), f(\"x\"));",
       noException, {"2 7 4 x"}},
      {"void f(cvar a) {\n info(\"a\");\n}\nvoid f(var a) {\n info(\"b\");\n}\n", evaluationFailed,
       {"0 6 tried to define 'f' but it is already defined"}},
      {"void f(var a) {\n info(\"v\");\n}\nf(1);", noException, {"2 2 v"}},
      {"const f(const x) {\n if (x) return 1; else return 2;\n}\ninfo(\"%1%\", f(0));", noException, {"2 4 2"}},
      {"void main() {\n info(\"m\");\n}\n", noException, {"2 2 m"}},
  };
  expectOutcomes(cases);
}

TEST(CompilerFunctionsTest, Refusals) {
  const Case cases[] = {
      {"void info() {\n}\n", evaluationFailed,
       {"0 2 function 'info' is a predefined function and cannot be overwritten"}},
      {"void f() {}\nf();", noException, {"1 1 function 'void f()' is empty"}},
      {"void f() {\n info(\"x\");\n}\nf(1, 2);", evaluationFailed,
       {"0 4 function 'f' expects 0 argument(s), 2 argument(s) given"}},
      {"void f(string s) {\n info(s);\n}\nf(1);", evaluationFailed,
       {"0 4 function 'f(const)' not found, possible alternatives are", "0 4 \tf(string)"}},
      {"const f(const a) {\n return a;\n}\nvoid g(var x) {\n f(x);\n}\ng(1);", evaluationFailed,
       {"0 5 invalid argument type var in function 'f'; expects argument 'a' to be const"}},
      {"const f(const a) {\n return f(a);\n}\nf(1);", "Error in sequence",
       {"0 2 Internal compiler error: Recursion depth limit (500) exceeded during program evaluation"}},
  };
  expectOutcomes(cases);
}

// A function that calls itself at the top of its body, with a built-in or a
// global read before the call: the check of the definition expands the call
// until the nesting limit stops it, and the walks up the scopes of the
// built-in and the read come to an end at every level.
TEST(CompilerFunctionsTest, EndlessSelfCallsStopAtTheNestingLimit) {
  struct Row {
    AwgDeviceType kind;
    const char* program;
    int line;
  };
  const Row rows[] = {
      {AwgDeviceType::Pinvel, "void f() {\n  wait(10);\n  f();\n}\nf();", 2},
      {AwgDeviceType::Pinvel, "var gl = 4;\nvoid f() {\n  wait(gl);\n  f();\n}\nf();", 3},
      {AwgDeviceType::Doravi,
       "wave p = zeros(32);\nvoid pulse(wave x, var gap) { playWave(1, x); pulse(p, 10); wait(gap); }", 2},
      {AwgDeviceType::Pinvel, "cvar c = 0;\nvoid f() {\n  c = c + 1;\n  f();\n}\nf();", 3},
  };
  for (const Row& row : rows) {
    const CompileOutcome outcome = compileOn(row.kind, row.program);
    EXPECT_EQ(outcome.error, "Error in sequence") << row.program;
    EXPECT_EQ(outcome.messages,
              (std::vector<std::string>{"0 " + std::to_string(row.line) +
                                        " Internal compiler error: Recursion depth limit (500) "
                                        "exceeded during program evaluation"}))
        << row.program;
  }
}

TEST(CompilerFunctionsTest, ReturnByType) {
  const Case cases[] = {
      {"string f(const c) {\n return c;\n}\n", evaluationFailed,
       {"0 2 expected a return value of type string, const given",
        "0 3 function 'f' reaches end without returning a string"}},
      {"void f() {\n return 1;\n}\n", evaluationFailed, {"0 2 expected no return value but value of type const given"}},
      {"const f() {\n return;\n}\n", evaluationFailed,
       {"0 2 expected a return value of type const but no value given",
        "0 3 function 'f' reaches end without returning a const"}},
      {"\nreturn 1;", "Internal compiler error", {"0 2 return statement not in a function"}},
      // While the definition is checked, a string parameter stands for a
      // wave, and an element of a wave parameter reads as a stand-in.
      {"wave f(string s) {\n return s;\n}\n", noException, {}},
      {"const f(wave w) {\n return w[0];\n}\n", noException, {}},
      {"wave f(string s) {\n return s;\n}\nf(\"nothing\");", evaluationFailed,
       {"0 2 no waveform with the name 'nothing' found"}},
  };
  expectOutcomes(cases);
}

// A built-in that refuses a value passed in through parameters reports it at
// the outermost call that passed it by name; a value not from a parameter is
// reported in the body.
TEST(CompilerFunctionsTest, RefusedArgumentsAreReportedAtTheCall) {
  const std::string refusal = "argument 1 (length) of ones out of range, positive overflow";
  const Case cases[] = {
      {"wave f(const n) {\n return ones(n);\n}\n\nf(5e9);", evaluationFailed, {"0 5 " + refusal}},
      {"wave f(const n) {\n return ones(n);\n}\nwave g(const m) {\n return f(m);\n}\n\ng(5e9);",
       evaluationFailed, {"0 8 " + refusal}},
      {"wave f(const n) {\n return ones(5e9);\n}\nf(1);", evaluationFailed,
       {"0 2 " + refusal, "0 2 expected a return value of type wave, notype given",
        "0 3 function 'f' reaches end without returning a wave"}},
  };
  expectOutcomes(cases);
}

// The return label of a call is taken off again however the call ends: after
// an expansion that failed, main's return jumps nowhere.
TEST(CompilerFunctionsTest, ReturnLabelsArePoppedOnFailure) {
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  auto scope = globalScope(setup);
  auto tree = setup.compiler->parse(
      "const f(const n) {\n if (n) return f(n);\n return 0;\n}\nswitch (1) {\ncase f(1):\n}\n"
      "void main() {\n return;\n}");
  auto result = setup.compiler->evaluate(tree, scope);
  ASSERT_TRUE(result);
  for (const auto& entry : result->asmList) EXPECT_NE(entry.instruction.command, Assembler::BRZ);
}

}  // namespace
}  // namespace vexor::testing

namespace vexor::testing {
namespace {

std::vector<Node::NodeType> chainTypes(std::shared_ptr<Node> node) {
  std::vector<Node::NodeType> types;
  for (; node; node = node->next) types.push_back(node->type);
  return types;
}

// main's chain stands among the top-level statements' chains, where main is
// defined, so the program's chain holds both.
TEST(CompilerFunctionsTest, MainsChainJoinsTheProgramsChain) {
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  auto scope = globalScope(setup);
  auto tree = setup.compiler->parse(
      "void g(var x) {\n if (x) {}\n}\ng(1);\nvoid main() {\n g(2);\n}\ng(3);");
  auto result = setup.compiler->evaluate(tree, scope);
  ASSERT_TRUE(result);
  EXPECT_EQ(chainTypes(result->chain.head()), std::vector<Node::NodeType>(3, Node::NodeType::branch));
}

}  // namespace
}  // namespace vexor::testing
