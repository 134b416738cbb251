#include "CompilerFixture.h"

#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/WorkPrices.h"
#include "ir/Node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vexor::testing {
namespace {

const char* const tooManyIterations =
    "too many iterations to unroll this loop, use a const variable for infinite loop or a var "
    "variable for this many iterations";

// A second-generation core without optimiser passes, and an unroll limit
// small enough to reach cheaply.
constexpr int testUnrollLimit = 6;

AWGCompilerConfig loopConfig(int unrollLimit = testUnrollLimit) {
  AWGCompilerConfig config = moduleConfig(AwgDeviceType::MusaroSg);
  config.optimizerPasses = 0;
  config.unrollLimit = unrollLimit;
  return config;
}

// The scopes below `scope` made for `role` ("unroll", "maybe_unroll" ...).
std::size_t countScopes(const Resources& scope, const std::string& role) {
  const std::string suffix = ":" + role;
  std::size_t n = 0;
  for (const auto& sub : scope.subScopes) {
    const std::string name = sub->name();
    const bool named = name.size() >= suffix.size() &&
                       name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    n += (named ? 1 : 0) + countScopes(*sub, role);
  }
  return n;
}

// Programs evaluated in a global scope that holds cvars c = 1, h = 0.5,
// minus = -1 and nan, and the initialised var v (its register is 1). No operator is needed,
// so the loops' own behaviour shows alone.
class CompilerLoopsTest : public ::testing::Test {
 protected:
  std::shared_ptr<EvalResults> run(const std::string& program) {
    return compiler.evaluate(compiler.parse(program), global);
  }
  std::size_t scopes(const std::string& role) const { return countScopes(*global, role); }

  CompilerSetup setup{loopConfig()};
  Compiler& compiler = *setup.compiler;
  std::shared_ptr<Resources> global = [this] {
    auto scope = globalScope(setup);
    scope->addCvar("c", 1.0, VarSubType::eNONE);
    scope->addCvar("h", 0.5, VarSubType::eNONE);
    scope->addCvar("minus", -1.0, VarSubType::eNONE);
    scope->addCvar("nan", std::numeric_limits<double>::quiet_NaN(), VarSubType::eNONE);
    scope->addVar("v", VarSubType::eNONE);
    scope->updateVar("v");
    scope->getRegister("v");
    return scope;
  }();
};

// Every run-time loop: its labels, the loop placeholder where the layout
// puts it, and whether the planner may assume one pass. The cases share one
// compiler, so the labels are listed in order of appearance.
TEST_F(CompilerLoopsTest, RunTimeLayouts) {
  struct Case {
    const char* program;
    std::vector<std::string> lines;
    bool runsAtLeastOnce;
  };
  const Case cases[] = {
      {"for (; v; ) { info(\"x\"); }",
       {"for0:", "\tbrz R1, end0", "body0:", "<loop>", "\tmsg x", "\tjmp for0", "end0:"}, false},
      {"for (;;) {}", {"for0:", "body0:", "<loop>", "\tjmp for0", "end0:"}, true},
      {"for (; 2; ) {}", {"for0:", "body0:", "<loop>", "\tjmp for0", "end0:"}, true},
      {"for (; 0; ) {}", {"for0:", "\tjmp end0", "body0:", "<loop>", "\tjmp for0", "end0:"}, false},
      {"while (v) { info(\"x\"); }",
       {"while0:", "\tbrz R1, end0", "<loop>", "loop0:", "\tmsg x", "\tjmp while0", "end0:"}, false},
      {"while (1) {}", {"while0:", "<loop>", "loop0:", "\tjmp while0", "end0:"}, true},
      {"do { info(\"x\"); } while (v);", {"do0:", "\tmsg x", "while0:", "<loop>", "\tbrnz R1, do0", "end0:"}, true},
      {"repeat (v) { info(\"x\"); }",
       {"\taddi R2, R1, 0", "\tbrz R2, end0", "loop0:", "<loop>", "\tmsg x", "\taddi R2, R2, -1",
        "\tbrgz R2, loop0", "end0:"}, false},
      {"repeat (5) { info(\"x\"); }",
       {"\taddi R3, R0, 5", "loop0:", "<loop>", "\tmsg x", "\taddi R3, R3, -1", "\tbrgz R3, loop0"}, true},
  };
  for (const Case& c : cases) {
    auto result = run(c.program);
    EXPECT_EQ(listing(result->asmList, labelsInOrder), c.lines) << c.program;
    ASSERT_TRUE(result->chain.head()) << c.program;
    EXPECT_EQ(result->chain.head()->type, Node::NodeType::loop) << c.program;
    EXPECT_EQ(result->chain.head()->loopBodyRunsAtLeastOnce, c.runsAtLeastOnce) << c.program;
  }
  EXPECT_TRUE(compiler.getCompileMessages().empty());
}

TEST_F(CompilerLoopsTest, Texts) {
  EXPECT_EQ(run("for (; v; ) {}")->text, "for (; v; )");
  EXPECT_EQ(run("while (v) {}")->text, "while (v)");
  EXPECT_EQ(run("do {} while (v);")->text, "while (v)");
  EXPECT_EQ(run("repeat (v) {}")->text, "repeat(v)");
}

// A cvar condition that never becomes false: unrollLimit + 1 iterations
// complete, the next one's body is emitted, then message 123 ends the loop
// without a chain. do-while's first body is not counted.
TEST_F(CompilerLoopsTest, UnrollingStopsAfterTheLimit) {
  struct Case {
    const char* program;
    const char* label;
    std::size_t bodies;  // the unrolled ones and do-while's first
  };
  const Case cases[] = {
      {"for (; c; ) { info(\"x\"); }", nullptr, testUnrollLimit + 2},
      {"while (c) { info(\"x\"); }", "while0:", testUnrollLimit + 2},
      {"do { info(\"x\"); } while (c);", nullptr, testUnrollLimit + 3},
  };
  for (const Case& c : cases) {
    CompilerSetup fresh{loopConfig()};
    auto scope = globalScope(fresh);
    scope->addCvar("c", 1.0, VarSubType::eNONE);
    auto result = fresh.compiler->evaluate(fresh.compiler->parse(c.program), scope);
    const auto entries = listing(result->asmList);
    EXPECT_EQ(static_cast<std::size_t>(std::count(entries.begin(), entries.end(), "\tmsg x")), c.bodies)
        << c.program;
    EXPECT_FALSE(result->chain.head()) << c.program;
    EXPECT_EQ(messageTexts(*fresh.compiler), std::vector<std::string>{std::string("0 1 ") + tooManyIterations})
        << c.program;
    EXPECT_TRUE(fresh.compiler->hasError()) << c.program;
    if (c.label) {
      EXPECT_EQ(entries.front(), c.label) << c.program;
    }
  }
}

// for and do-while test a compile-time condition as a double (0.5 and NaN
// are true), while as an integer (0.5 is false).
TEST_F(CompilerLoopsTest, CompileTimeTruth) {
  EXPECT_EQ(listing(run("while (h) { info(\"x\"); }")->asmList), (std::vector<std::string>{"while0:"}));
  EXPECT_TRUE(compiler.getCompileMessages().empty());
  run("for (; h; ) {}");
  run("do {} while (nan);");
  run("for (; nan; ) {}");
  EXPECT_EQ(messageTexts(compiler), std::vector<std::string>{std::string("0 1 ") + tooManyIterations});
}

TEST_F(CompilerLoopsTest, RepeatCounts) {
  // Below 2: unrolled without a trial and without counter code.
  EXPECT_TRUE(run("repeat (0) { info(\"x\"); }")->asmList.empty());
  EXPECT_EQ(listing(run("repeat (1) { info(\"x\"); }")->asmList), (std::vector<std::string>{"\tmsg x"}));
  // A body that emits nothing is unrolled after a trial, up to the limit.
  auto result = run("repeat (6) {}");
  EXPECT_TRUE(result->asmList.empty());
  EXPECT_FALSE(result->chain.head());
  // The trial's and each iteration's scope are gone with them.
  EXPECT_EQ(scopes("maybe_unroll") + scopes("unroll"), 0u);
  // Beyond the limit, no trial: a run-time loop.
  EXPECT_EQ(listing(run("repeat (7) {}")->asmList),
            (std::vector<std::string>{"\taddi R5, R0, 7", "loop0:", "<loop>", "\taddi R5, R5, -1",
                                      "\tbrgz R5, loop0"}));
  EXPECT_TRUE(compiler.getCompileMessages().empty());
}

TEST_F(CompilerLoopsTest, RepeatRefusals) {
  for (const char* program : {"repeat (minus) {}", "repeat (\"three\") {}"}) run(program);
  EXPECT_EQ(messageTexts(compiler),
            (std::vector<std::string>{"0 1 repeat only accepts non-negative number of repetitions",
                                      "0 1 repeat expects a var or const argument"}));
}

// The loop node holds the argument chains, then the body's; each argument
// chain's first node takes the entry id of what it follows.
TEST(CompilerLoopsNodeTest, LoopNodeLinking) {
  auto loop = std::make_shared<Node>(Node::NodeType::loop, 10, 1);
  auto condition = std::make_shared<Node>(Node::NodeType::setvar, 20, 1);
  auto step = std::make_shared<Node>(Node::NodeType::setvar, 30, 1);
  auto body = std::make_shared<Node>(Node::NodeType::play, 40, 1);
  Compiler::linkUnderLoop(*loop, {NodeChain()}, NodeChain());
  EXPECT_FALSE(loop->loop);
  Compiler::linkUnderLoop(*loop, {NodeChain(), condition, step}, body);
  EXPECT_EQ(loop->loop, condition);
  EXPECT_EQ(condition->next, step);
  EXPECT_EQ(step->next, body);
  EXPECT_EQ(condition->asmId, 10);
  EXPECT_EQ(step->asmId, 10);
  EXPECT_EQ(body->asmId, 40);

  auto bodyOnly = std::make_shared<Node>(Node::NodeType::loop, 11, 1);
  Compiler::linkUnderLoop(*bodyOnly, {}, body);
  EXPECT_EQ(bodyOnly->loop, body);
  EXPECT_EQ(body->asmId, 40);
}

}  // namespace
}  // namespace vexor::testing

namespace vexor::testing {
namespace {

std::string nested(const std::string& head, int depth, const std::string& inner) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += head + " { ";
  text += inner;
  for (int i = 0; i < depth; ++i) text += " }";
  return text;
}

// A budget of work small enough to spend cheaply (some 20,000 nodes), and
// the refusals that name what spent it.
constexpr std::uint64_t smallWorkBudget = 1'200'000'000;
const std::string smallBudgetSpent =
    "compilation stopped: the program would take more than 0.0012 s of processor time to compile, most of it ";
const std::string unrolledSpentIt =
    smallBudgetSpent +
    "evaluating unrolled loops or user function calls nested too deeply (use a var variable to loop at run time)";
const std::string repeatsNestedTooDeeply =
    "evaluating repeat loops nested too deeply (each evaluates its body twice: a trial, then the loop)";
const std::string emptyRepeatsSpentIt =
    smallBudgetSpent +
    "running repeat loops whose bodies make no instruction: the compiler unrolls them, and they are nested too "
    "deeply";
const std::string errorsSpentIt = smallBudgetSpent + "reporting errors again and again (correct the errors above)";

// Loops may unroll far beyond the budget's steps.
constexpr int unrollLimitBeyondTheBudget = 1000000;

void useSmallBudget(Compiler& compiler) {
  EvaluationBudget::Limits limits = compiler.getEvaluationLimits();
  limits.work = smallWorkBudget;
  compiler.setEvaluationLimits(limits);
}

std::string repeated(const std::string& statement, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += statement;
  return text;
}

// Each loop stays within the unroll limit, but together they would run for
// hours. The refusal names what multiplied the work: repeats with empty
// bodies, which unroll; an unrolled for (around a repeat too); or repeats
// that emit code, each evaluated twice (a trial and the loop), whether the
// nest is refused at its depth or while it runs.
TEST(CompilerLoopsBudgetTest, NestedLoopsAreRefused) {
  struct Case {
    std::string program;
    std::string refusal;
  };
  const Case cases[] = {
      {nested("repeat (6)", 10, ""), emptyRepeatsSpentIt},
      {"cvar i; for (i = 0; i < 100000; i++) { repeat (2) { wait(1); } }", unrolledSpentIt},
      {nested("repeat (2)", 24, "info(\"x\");"), smallBudgetSpent + repeatsNestedTooDeeply},
      {nested("repeat (2)", 8, repeated("wait(1); ", 100)), smallBudgetSpent + repeatsNestedTooDeeply},
  };
  for (const Case& c : cases) {
    CompilerSetup setup(loopConfig(unrollLimitBeyondTheBudget));
    useSmallBudget(*setup.compiler);
    EXPECT_EQ(compileError(*setup.compiler, c.program), "Error in sequence") << c.program;
    EXPECT_EQ(budgetRefusal(*setup.compiler), c.refusal) << c.program;
  }
}

// Repeats that try their body double the evaluations at each level: a nest
// deeper than the budget admits is refused where it becomes too deep (2^27
// evaluations at the 27th level, of 65 ns each, pass 6.5 s), before its
// innermost body is reached.
TEST(CompilerLoopsBudgetTest, ADeepRepeatNestIsRefusedAtItsDepth) {
  const std::string refusal =
      "compilation stopped: the program would take more than 6.5 s of processor time to compile, most of it " +
      repeatsNestedTooDeeply;
  for (const char* inner : {"setUserReg(0, 1);", "wait(1);"}) {
    std::string program;
    for (int i = 0; i < 400; ++i) program += "repeat (2) {\n";
    program += inner + std::string("\n") + std::string(400, '}');
    CompilerSetup setup(loopConfig());
    EXPECT_EQ(compileError(*setup.compiler, program), "Error in sequence");
    EXPECT_EQ(messageTexts(*setup.compiler), std::vector<std::string>{"0 27 " + refusal}) << inner;
  }
}

// Repeats nested `depth` deep, each playing a wave and holding a run-time
// while beside the next: every level's body makes code, so each is tried
// and then evaluated for the loop, and the innermost levels are evaluated
// 2^depth times.
std::string repeatsWithWhiles(int depth) {
  std::string text =
      "wave a = gauss(64, 32, 8);\nwave b = drag(64, 32, 8, 0.1);\nvar n = getUserReg(0);\nvar m = getUserReg(1);\n";
  for (int level = 0; level < depth; ++level) {
    text += "repeat (" + std::to_string(2 + level % 3) + ") {\n playWave(1, " + (level % 2 ? "a" : "b") +
            ");\n while (m > " + std::to_string(level) + ") { playWave(1, a); m = m - 1; }\n";
  }
  text += "playWave(1, b);\n";
  for (int level = depth - 1; level >= 0; --level) text += " playZero(" + std::to_string(32 + 16 * level) + ");\n}\n";
  return text;
}

// Such a nest's trials give back the room their code took in the
// instruction store, whatever order a run-time loop holds its entries in:
// two levels deeper, the memory a nest holds grows by its two levels of
// code, not with its evaluations, and its work is what its evaluations are
// charged, four times as much. A nest too deep for the work limit is
// refused for that work, naming the repeats, while it holds a fraction of
// the memory limit.
TEST(CompilerLoopsBudgetTest, NestedTrialsOfRunTimeLoopsAreChargedForTheirWork) {
  std::vector<std::uint64_t> work;
  std::vector<std::uint64_t> held;
  for (int depth : {6, 8, 10}) {
    CompilerSetup setup(loopConfig());
    EXPECT_EQ(budgetOutcome(*setup.compiler, repeatsWithWhiles(depth)), "") << depth;
    work.push_back(setup.compiler->getEvaluationBudget().workDone());
    held.push_back(setup.compiler->getEvaluationBudget().peakBytesHeld());
  }
  for (std::size_t k = 1; k < work.size(); ++k) {
    const double grown = static_cast<double>(work[k]) / static_cast<double>(work[k - 1]);
    EXPECT_GT(grown, 3.5) << k;
    EXPECT_LT(grown, 4.5) << k;
    EXPECT_LT(static_cast<double>(held[k]), 1.5 * static_cast<double>(held[k - 1])) << k;
  }

  CompilerSetup setup(loopConfig());
  EvaluationBudget::Limits limits = EvaluationBudget::standard();
  limits.work = 16 * work.back();
  limits.memoryBytes = 4 * held.back();
  setup.compiler->setEvaluationLimits(limits);
  const std::string refusal = budgetOutcome(*setup.compiler, repeatsWithWhiles(16));
  EXPECT_EQ(refusal.rfind("compilation stopped: the program would take more than ", 0), 0u) << refusal;
  EXPECT_NE(refusal.find(repeatsNestedTooDeeply), std::string::npos) << refusal;
  EXPECT_LT(setup.compiler->getEvaluationBudget().peakBytesHeld(), limits.memoryBytes / 2);
}

// Every report of an error is charged, duplicates too: a loop that reports
// the same errors at every pass (a decrement of a decrement's value in a
// condition, unknown names in nested repeats) spends the budget on them and
// is stopped with the errors it reported. A program with a few errors keeps
// its report.
TEST(CompilerLoopsBudgetTest, ErrorsReportedAgainAndAgainSpendTheBudget) {
  const std::string decrement = "0 1 can't decrement cvar value ";
  const std::string unknown = "0 1 tried to access unknown variable ";
  struct Case {
    std::string program;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"cvar c; for (c = 0; ------ c < 2; c++) { }",
       {decrement + "c--", decrement + "c----", "0 1 " + errorsSpentIt}},
      {nested("repeat (2)", 8, "u0 = 1; u1 = 1;"),
       {unknown + "'u0'", unknown + "'u1'", "0 1 " + errorsSpentIt}},
      {nested("repeat (2)", 3, "u0 = 1; u1 = 1;"), {unknown + "'u0'", unknown + "'u1'"}},
  };
  for (const Case& c : cases) {
    CompilerSetup setup(loopConfig(unrollLimitBeyondTheBudget));
    useSmallBudget(*setup.compiler);
    EXPECT_THROW(setup.compiler->compile(c.program), CompilerException) << c.program;
    EXPECT_EQ(messageTexts(*setup.compiler), c.messages) << c.program;
  }
}

// Three infinite compile-time loops, nested: the innermost ends with message
// 123, and each loop around it stops after the iteration that recorded it.
TEST(CompilerLoopsBudgetTest, NestedInfiniteLoopsStopAtTheInnerError) {
  CompilerSetup setup(loopConfig(1000));
  auto global = globalScope(setup);
  global->addCvar("c", 1.0, VarSubType::eNONE);
  Compiler& compiler = *setup.compiler;
  auto result = compiler.evaluate(compiler.parse(nested("while (c)", 3, "info(\"x\");")), global);
  ASSERT_TRUE(result);
  const auto entries = listing(result->asmList);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "\tmsg x"), 1000 + 2);
  EXPECT_EQ(messageTexts(compiler), std::vector<std::string>{std::string("0 1 ") + tooManyIterations});
}

// Once spent, the budget refuses every later evaluation at once, even after
// a construct caught the refusal.
TEST(CompilerLoopsBudgetTest, ASpentBudgetStaysSpent) {
  CompilerSetup setup(loopConfig(unrollLimitBeyondTheBudget));
  useSmallBudget(*setup.compiler);
  auto global = globalScope(setup);
  global->addCvar("c", 1.0, VarSubType::eNONE);
  Compiler& compiler = *setup.compiler;
  for (const std::string& program : {nested("repeat (6)", 10, ""), std::string("c;")}) {
    try {
      compiler.evaluate(compiler.parse(program), global);
      ADD_FAILURE() << "no refusal: " << program;
    } catch (const CompilerException& e) {
      EXPECT_EQ(std::string(e.what()), emptyRepeatsSpentIt) << program;
    }
  }
}

// Unrolling stops after the first iteration that records an error, with
// that iteration's code and messages: a step or condition naming an unknown
// variable would otherwise repeat its error up to the unroll limit.
TEST(CompilerLoopsBudgetTest, UnrollingStopsAtTheFirstError) {
  const std::string unknownVariable = "0 1 tried to access unknown variable 'cq'";
  const std::string unknownFunction =
      "0 1 called function 'nope' without arguments; string or const arguments expected";
  struct Case {
    const char* program;
    std::vector<std::string> prints;  // the msg entries of the iterations run
    std::string error;
  };
  const Case cases[] = {
      {"for (; c; cq++) { info(\"x\"); }", {"\tmsg x"}, unknownVariable},
      {"while (c) { info(\"x\"); cq = 1; }", {"\tmsg x"}, unknownVariable},
      {"do { info(\"x\"); } while (cq);", {"\tmsg x"}, unknownVariable},
      {"cvar i; for (i = 0; i < 5; i++) { info(\"%d\", i); if (i == 2) { nope(); } }",
       {"\tmsg 0", "\tmsg 1", "\tmsg 2"}, unknownFunction},
      {"repeat (4) { info(\"r\"); nope(); }", {"\tmsg r"}, unknownFunction},
  };
  for (const Case& c : cases) {
    CompilerSetup setup(loopConfig(1000));
    auto global = globalScope(setup);
    global->addCvar("c", 1.0, VarSubType::eNONE);
    auto result = setup.compiler->evaluate(setup.compiler->parse(c.program), global);
    ASSERT_TRUE(result) << c.program;
    std::vector<std::string> prints;
    for (const std::string& line : listing(result->asmList)) {
      if (line.rfind("\tmsg", 0) == 0) prints.push_back(line);
    }
    EXPECT_EQ(prints, c.prints) << c.program;
    EXPECT_EQ(messageTexts(*setup.compiler), std::vector<std::string>{c.error}) << c.program;
  }
}

// The longest loop the unroll limit admits, with a body of some statements,
// fits in the budget: message 123 ends it, not the budget.
TEST(CompilerLoopsBudgetTest, TheLongestUnrolledLoopFits) {
  CompilerSetup setup(moduleConfig(AwgDeviceType::MusaroSg));
  // The loop is the work limit's: under the sanitizers its evaluation takes
  // longer than the ceiling on processor time, which is not what it shows.
  EvaluationBudget::Limits limits = setup.compiler->getEvaluationLimits();
  limits.processorTime = ~std::uint64_t{0};
  setup.compiler->setEvaluationLimits(limits);
  auto global = globalScope(setup);
  global->addCvar("c", 1.0, VarSubType::eNONE);
  std::string body;
  for (int i = 0; i < 16; ++i) body += "c; ";
  auto result = setup.compiler->evaluate(
      setup.compiler->parse("while (c) { " + body + "info(\"x\"); }"), global);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->asmList.size(), 1u + 131074u);
  EXPECT_EQ(messageTexts(*setup.compiler), std::vector<std::string>{std::string("0 1 ") + tooManyIterations});
}

// Distinct generator calls, each small, add up in the memory they hold; a
// generator's samples cost what its arguments make them cost; messages and
// the syntax tree and the entries alive share the same memory.
TEST(CompilerLoopsBudgetTest, SamplesMessagesAndCodeAreCharged) {
  struct Case {
    std::string program;
    EvaluationBudget::Limits limits;
    std::string refusal;  // its start; "" for none
  };
  const auto with = [](std::uint64_t work, std::uint64_t memory) {
    EvaluationBudget::Limits limits = EvaluationBudget::standard();
    if (work != 0) limits.work = work;
    if (memory != 0) limits.memoryBytes = memory;
    return limits;
  };
  const std::string holdsMore = "compilation stopped: the program holds more than ";
  // Ten unknown names of 20,000 characters: the tree holds them, and each
  // error names one.
  std::string errors;
  for (int i = 0; i < 10; ++i) errors += std::string(20'000, 'x') + std::to_string(i) + " = 1;\n";
  std::string statements = "var a = 0;\n";
  for (int i = 0; i < 300; ++i) statements += "a = a + 1;\n";
  // Loops inside constant ifs, which fold away: their reads climb every
  // level, their entries are handed up through every level at no cost.
  const auto nested = [](int levels, const std::string& body) {
    std::string text = "const c = 1; cvar n = 0; var a = 0; cvar i; cvar j; cvar k; cvar l;\n";
    for (int level = 0; level < levels; ++level) text += "if (c) { ";
    text += "for (i = 0; i < 7; i++) { for (j = 0; j < 7; j++) { for (k = 0; k < 7; k++) { "
            "for (l = 0; l < 7; l++) { " + body + " } } } }";
    for (int level = 0; level < levels; ++level) text += " }";
    return text;
  };
  const Case cases[] = {
      {nested(200, "n = n + i + j;"), with(3'000'000'000, 0),
       "compilation stopped: the program would take more than 0.003 s of processor time to compile, most of it "
       "looking up names from scopes nested too deeply"},
      {nested(2, "n = n + i + j;"), with(3'000'000'000, 0), ""},
      // Sixty levels take some 10 ms on a loaded machine: the walks past the
      // caches' reach are charged at what they cost.
      {nested(60, "a = a + 1;"), with(12'000'000'000, 0), ""},
      // A play costs the planner as much again as its node and entries,
      // refused before the planning starts; a seed of the random generator
      // costs a system call.
      {"wave w = ones(32);\n" + nested(0, "playWave(w);"), with(4'000'000'000, 0),
       "compilation stopped: the program would take more than 0.004 s of processor time to compile, most of it "
       "planning the wave memory of its plays"},
      {"wave w = ones(32);\n" + nested(0, "n = n + 1;"), with(3'000'000'000, 0), ""},
      {nested(0, "randomSeed();"), with(3'000'000'000, 0),
       "compilation stopped: the program would take more than 0.003 s of processor time to compile, most of it "
       "evaluating unrolled loops"},
      {"repeat (6) { randomUniform(20000); }", with(0, 400000),
       holdsMore + "400000 bytes of memory while it is compiled, most of them for its waveforms' samples ("},
      // Some 3,900 of the rrc's 4,000 sines and cosines of a width of 10^6
      // take the slow reduction: 0.28 ms in all. With a width of 3 all are
      // fast, and the wave takes 0.1 ms.
      {"wave w = rrc(2000, 0.25, 16, 0.5, 1e6);", with(200'000'000, 0),
       "compilation stopped: the program would take more than 0.0002 s of processor time to compile, most of it "
       "computing the samples of its waveforms (rrc the most)"},
      {"wave w = rrc(2000, 0.25, 16, 0.5, 3);", with(200'000'000, 0), ""},
      // A sine of 1e200 periods takes the slow reduction at every sample.
      {"wave w = sine(2000, 1.0, 0, 1e200);", with(100'000'000, 0),
       "compilation stopped: the program would take more than 0.0001 s of processor time to compile, most of it "
       "computing the samples of its waveforms (sine the most)"},
      {"wave w = sine(2000, 1.0, 0, 10);", with(100'000'000, 0), ""},
      // A million multiply-adds; each call of a loop of small filters would
      // stay within a call's own limit.
      {"wave b = ones(1000); wave a = vect(1); wave x = ones(1000); wave y = filter(b, a, x);",
       with(500'000'000, 0),
       "compilation stopped: the program would take more than 0.0005 s of processor time to compile, most of it "
       "computing the samples of its waveforms (filter the most)"},
      // Refused while it is parsed, as the names' texts are taken.
      {errors, with(0, 300000),
       "compilation stopped: the program's syntax tree takes more than 300000 bytes of memory (the program is too "
       "long)"},
      // The tree of some five nodes a statement (196 kB) fits, its three
      // entries a statement on top do not.
      {statements, with(0, 220000), holdsMore + "220000 bytes of memory while it is compiled, most of them for"},
      {statements, with(0, 100000),
       "compilation stopped: the program's syntax tree takes more than 100000 bytes of memory (the program is too "
       "long)"},
  };
  for (const Case& c : cases) {
    CompilerSetup setup(loopConfig());
    setup.compiler->setEvaluationLimits(c.limits);
    const std::string refusal = budgetOutcome(*setup.compiler, c.program);
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal, "") << c.program;
      continue;
    }
    EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
    EXPECT_LE(setup.compiler->getCompileMessages().size(), 12u) << c.program;
  }
}

// A repeat's passes, its trial and its own scope are charged at a pass's
// price each: nested empty repeats whose passes take 0.8 of the budget
// compile, and 1.2 times as many are refused naming the repeats, inside an
// unrolled for as well. A switch's clauses are charged beside their labels:
// of switches of twenty empty clauses, three quarters of what the budget
// admits compile, and half as many again as it admits are refused, which
// their labels and loop alone would not be. A constant narrowed to 32 bits
// with a warning is charged for its exception and text: 300 narrowings
// compile where 1,000 would be charged, 900 are refused.
TEST(CompilerLoopsBudgetTest, RepeatPassesSwitchClausesAndNarrowingsAreCharged) {
  // The work of 100 repeats of 1,000 passes, of 1,000 switches of twenty
  // clauses, of 1,000 narrowings.
  const std::uint64_t standardMemory = EvaluationBudget::standard().memoryBytes;
  const EvaluationBudget::Limits passes{100'000 * workPrices::repeatPass, standardMemory};
  const EvaluationBudget::Limits clauses{20'000 * workPrices::switchClause, standardMemory};
  const EvaluationBudget::Limits narrowings{1'000 * workPrices::narrowingWarning, standardMemory};
  // Each pass writes a value past 2^32 to the digital output.
  const auto narrowing = [](int count) {
    return "cvar i; for (i = 61356; i < " + std::to_string(61356 + count) + "; i++) { setDIO(i * 70000); }";
  };
  const auto switches = [](int count) {
    std::string labels;
    for (int label = 0; label < 20; ++label) labels += "case " + std::to_string(label) + ": ";
    return "cvar i; for (i = 0; i < " + std::to_string(count) + "; i++) { switch (i % 2) { " + labels + "} }";
  };
  const std::string emptyRepeats = "running repeat loops whose bodies make no instruction";
  struct Case {
    std::string program;
    EvaluationBudget::Limits limits;
    std::string refusal;  // a part of it; "" for none
  };
  const Case cases[] = {
      {"repeat (100) { repeat (800) { } }", passes, ""},
      {"repeat (100) { repeat (1200) { } }", passes, emptyRepeats},
      {"cvar i; for (i = 0; i < 100; i++) { repeat (800) { } }", passes, ""},
      {"cvar i; for (i = 0; i < 100; i++) { repeat (1200) { } }", passes, emptyRepeats},
      {switches(350), clauses, ""},
      {switches(700), clauses, "evaluating unrolled loops"},
      {narrowing(300), narrowings, ""},
      {narrowing(900), narrowings, "evaluating unrolled loops"},
  };
  for (const Case& c : cases) {
    CompilerSetup setup(loopConfig(unrollLimitBeyondTheBudget));
    setup.compiler->setEvaluationLimits(c.limits);
    const std::string refusal = budgetOutcome(*setup.compiler, c.program);
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal, "") << c.program;
      continue;
    }
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
  }
}

// Waves made or looked up in unrolled loops, and wave calls of many
// arguments or of many long waves, are charged for what they do, and
// refused naming it under a small budget; the same at ordinary sizes
// compiles under that budget.
TEST(CompilerLoopsBudgetTest, WavesInLoopsAndLongWaveCallsAreCharged) {
  const auto arguments = [](const std::string& wave, int count) {
    std::string text = wave;
    for (int i = 1; i < count; ++i) text += ", " + wave;
    return text;
  };
  const std::string manyArguments = "evaluating calls with very many arguments (combine fewer or shorter waves";
  const std::string wavesInLoops = "making waves in loops the compiler unrolls";
  struct Case {
    std::string program;
    std::string refusal;  // what the most work was spent on; "" for none
  };
  const Case cases[] = {
      // A wave looked up again costs less than the loop's statements around
      // it; one entered anew in the table, more.
      {"wave w; cvar i; for (i = 0; i < 4000; i++) { w = ones(32); }", "evaluating unrolled loops"},
      {"cvar i; for (i = 0; i < 1000; i++) { wave w = ones(32); }", wavesInLoops},
      {"wave w; cvar i; for (i = 0; i < 10; i++) { w = ones(32); wave v = ones(32); }", ""},
      // Each argument costs less than reading its text: the parse is what
      // passes the budget first.
      {"wave v = ones(8); wave r = add(" + arguments("v", 20000) + ");", "parsing its text"},
      {"wave v = ones(8); wave r = multiply(" + arguments("v", 20) + ");", ""},
      // The result is as long as one wave, but each wave is added into it.
      {"wave w = ones(10000); wave r = add(" + arguments("w", 400) + ");", manyArguments},
      {"wave w = ones(10000); wave r = multiply(" + arguments("w", 400) + ");", manyArguments},
      {"wave w = ones(10000); wave r = add(" + arguments("w", 4) + ");", ""},
  };
  for (const Case& c : cases) {
    CompilerSetup setup(loopConfig(unrollLimitBeyondTheBudget));
    useSmallBudget(*setup.compiler);
    const std::string refusal = budgetOutcome(*setup.compiler, c.program);
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal, "") << c.program;
      continue;
    }
    EXPECT_EQ(refusal.rfind(smallBudgetSpent + c.refusal, 0), 0u) << c.program << "\n" << refusal;
  }
}

// What each wave entered into the table holds counts, with what its call
// holds: waves declared in a loop are refused by the memory they hold,
// before they fill it.
TEST(CompilerLoopsBudgetTest, TheTableOfWavesHoldsItsWaves) {
  CompilerSetup setup(loopConfig(unrollLimitBeyondTheBudget));
  EvaluationBudget::Limits limits = setup.compiler->getEvaluationLimits();
  limits.memoryBytes = 2'000'000;
  setup.compiler->setEvaluationLimits(limits);
  EXPECT_THROW(setup.compiler->compile("cvar i; for (i = 0; i < 20000; i++) { wave w = ones(32); }"),
               CompilerException);
  EXPECT_EQ(budgetRefusal(*setup.compiler)
                .rfind("compilation stopped: the program holds more than 2000000 bytes of memory while it is "
                       "compiled, most of them for its instructions, strings and tables (",
                       0),
            0u)
      << budgetRefusal(*setup.compiler);
}

}  // namespace
}  // namespace vexor::testing

namespace vexor::testing {
namespace {

class CompilerLoopsProgramTest : public ::testing::Test {
 protected:
  std::shared_ptr<EvalResults> run(const std::string& program) {
    return compiler.evaluate(compiler.parse(program), global);
  }
  double cvar(const std::string& name) { return global->readCvar(name, EDirection::eIN).value.toDouble(); }
  std::size_t count(const EvalResults& result, const std::string& line) {
    const auto entries = listing(result.asmList);
    return static_cast<std::size_t>(std::count(entries.begin(), entries.end(), line));
  }

  CompilerSetup setup{loopConfig()};
  Compiler& compiler = *setup.compiler;
  std::shared_ptr<Resources> global = globalScope(setup);
};

// The step of an unrolled for runs after each iteration only: the first
// iteration sees the condition's variable as it was.
TEST_F(CompilerLoopsProgramTest, UnrolledForRunsEveryIteration) {
  run("cvar i = 0; cvar n = 0; for (; i < 3; i++) { n = n + 1; }");
  EXPECT_EQ(cvar("n"), 3.0);
  EXPECT_EQ(cvar("i"), 3.0);
  run("cvar k; cvar m = 0; for (k = 0; k < 2; k++) { m = m + 1; }");
  EXPECT_EQ(cvar("m"), 2.0);
  EXPECT_TRUE(compiler.getCompileMessages().empty());
}

// unrollLimit + 1 iterations complete; one more emits its body, then 123.
TEST_F(CompilerLoopsProgramTest, UnrollLimitBoundary) {
  auto fits = run("cvar i; for (i = 0; i < 7; i++) { info(\"x\"); }");
  EXPECT_EQ(count(*fits, "\tmsg x"), 7u);
  EXPECT_TRUE(compiler.getCompileMessages().empty());
  auto over = run("cvar j; for (j = 0; j < 8; j++) { info(\"x\"); }");
  EXPECT_EQ(count(*over, "\tmsg x"), 8u);
  EXPECT_EQ(messageTexts(compiler), std::vector<std::string>{std::string("0 1 ") + tooManyIterations});
}

// A run-time loop's node holds the chains of its parts first, then its
// body's: the body's play is the last node under it.
TEST_F(CompilerLoopsProgramTest, RunTimeLoopNodesEndWithTheBody) {
  run("wave w = zeros(32); var n = getUserReg(0);");
  for (const char* program : {"for (; n; n = n - 1) { playWave(w); }", "while (n) { playWave(w); }",
                              "do { playWave(w); } while (n);", "repeat (n) { playWave(w); }"}) {
    auto result = run(program);
    ASSERT_TRUE(result->chain.head() && result->chain.head()->loop) << program;
    EXPECT_EQ(result->chain.head()->type, Node::NodeType::loop) << program;
    EXPECT_EQ(Node::last(result->chain.head()->loop)->type, Node::NodeType::play) << program;
  }
  EXPECT_TRUE(compiler.getCompileMessages().empty()) << messageTexts(compiler).front();
}

// The plays of the unrolled iterations form one chain, in order.
TEST_F(CompilerLoopsProgramTest, UnrolledPlaysFormOneChain) {
  auto result = run("wave w = zeros(32); cvar i; for (i = 0; i < 3; i++) { playWave(w); }");
  std::size_t plays = 0;
  for (auto node = result->chain.head(); node; node = node->next) plays += node->type == Node::NodeType::play;
  EXPECT_EQ(plays, 3u);
  EXPECT_TRUE(compiler.getCompileMessages().empty()) << messageTexts(compiler).front();
}

}  // namespace
}  // namespace vexor::testing
