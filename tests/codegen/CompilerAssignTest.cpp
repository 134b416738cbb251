/*
 * Checks assignments: a var target gets register code and a set-variable node in the returned
 * chain, compile-time targets simply take the value, and refused assignments raise a compile error
 * with one message at their line. Wave element writes are followed through the wavetable: a shared
 * waveform is copied before its first write, and dry-run scopes, missing waveforms and non-finite
 * samples leave the samples untouched. The fixture parses each program and evaluates it in the
 * global scope unless another scope is given.
 */
#include "CompilerFixture.h"

#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "ir/Node.h"
#include "waveforms/WaveformFront.h"

#include <gtest/gtest.h>

#include <limits>

namespace vexor::testing {
namespace {

class CompilerAssignTest : public ::testing::Test {
 protected:
  Compiler::EvalPtr run(const std::string& program, std::shared_ptr<Resources> scope = nullptr) {
    return compiler.evaluate(compiler.parse(program), scope ? scope : global);
  }
  // The operator node of a one-statement program.
  std::shared_ptr<Expression> statement(const std::string& program) {
    auto root = compiler.parse(program);
    // The parser may return a statement list or the single statement; either way the assignment
    // node comes back.
    return root->kind == EOperationType::eSTMTLIST ? root->children.at(0) : root;
  }
  // The evaluated target of a one-assignment program.
  Compiler::EvalPtr target(const std::string& program) {
    // The assignment node's first child is its target, evaluated alone so evalAssign can be called
    // with a hand-made value.
    return compiler.evaluate(statement(program)->children.at(0), global);
  }
  std::shared_ptr<WaveformFront> waveOf(const std::string& name) {
    // Reading a wave variable gives its waveform's name, which the wavetable resolves to the
    // waveform object itself.
    return setup.wavetable->getWaveformByName(global->readWave(name, EDirection::eIN).value.toString());
  }

  CompilerSetup setup{AwgDeviceType::MusaroSg};
  Compiler& compiler = *setup.compiler;
  std::shared_ptr<Resources> global = globalScope(setup);
};

// A var gets its register written and a set-variable node; the expression
// has no value, so a chained assignment leaves its outer target alone.
TEST_F(CompilerAssignTest, AVarTargetGetsRegisterCodeAndASetVariableNode) {
  // x gets R1 and y R2; the inner x = 7 rewrites only R1, and y is not written again because the
  // inner assignment has no value.
  auto result = run("var x = 5;\nvar y = x;\ny = (x = 7);");
  EXPECT_EQ(listing(result->asmList),
            (std::vector<std::string>{"\taddi R1, R0, 5", "<setvar>", "\taddi R2, R1, 0", "<setvar>",
                                      "\taddi R1, R0, 7", "<setvar>"}));
  EXPECT_TRUE(messageTexts(compiler).empty());
  std::vector<int> written;
  // Each node of the chain is a set-variable node naming the register it writes, in statement
  // order.
  for (auto node = result->chain.head(); node; node = node->next) {
    EXPECT_EQ(node->type, Node::NodeType::setvar);
    written.push_back(node->indexOffsetReg);
  }
  EXPECT_EQ(written, (std::vector<int>{1, 2, 1}));
  EXPECT_TRUE(run("x = 3;")->values.empty());
}

// A var value computed by code that plays keeps its program-flow chain, in
// front of the set-variable node.
TEST_F(CompilerAssignTest, TheValuesChainComesBeforeTheSetVariableNode) {
  global->addVar("r", VarSubType::eNONE);
  auto value = std::make_shared<EvalResults>();
  // The value sits in R9, so the target r, the only var, is written by copying R9 into R1.
  value->setValue(VarType::eVAR, 9);
  auto play = std::make_shared<Node>(Node::NodeType::play, 0, 1);
  value->chain = play;
  auto result = compiler.evalAssign(target("r = 1;"), value, statement("r = 1;"), global);
  ASSERT_EQ(result->chain.head(), play);
  ASSERT_TRUE(play->next);
  EXPECT_EQ(play->next->type, Node::NodeType::setvar);
  EXPECT_EQ(listing(result->asmList), (std::vector<std::string>{"\taddi R1, R9, 0", "<setvar>"}));
}

TEST_F(CompilerAssignTest, CompileTimeTargetsTakeTheValue) {
  compiler.compile("const c = 2;\ncvar k = 3;\nk = 4.5;\nstring s = \"ab\";\ns = \"cd\";\n"
      "wave w = zeros(4);\nwave v = w;\ninfo(\"%1% %2% %3%\", c, k, s);");
  EXPECT_EQ(messageTexts(compiler), (std::vector<std::string>{"2 8 2 4.5 cd"}));
  run("wave w = zeros(4);\nwave v = w;\ncvar k = 1;");
  // wave v = w shares w's waveform object rather than making a new one.
  EXPECT_EQ(waveOf("v"), waveOf("w"));
  auto again = run("k = 5;");
  ASSERT_EQ(again->values.size(), 1u);
  EXPECT_EQ(again->values[0].varType, VarType::eCVAR);
  EXPECT_EQ(again->values[0].value, Value(5.0));
}

TEST_F(CompilerAssignTest, RefusedAssignmentsAreErrorsAtTheirLine) {
  struct Case {
    const char* program;
    const char* message;
  };
  const Case cases[] = {
      {"const c = 1;\nc = 2;", "0 2 tried to modify const value"},
      {"string s = \"a\";\ns = 5;", "0 2 can't assign a const to a string variable"},
      {"var x = 1;\nx = \"a\";", "0 2 can't assign a string to a var variable"},
      {"cvar k = 1;\nk = \"a\";", "0 2 can't assign a string to a cvar variable"},
      {"wave w = \"nothing\";", "0 1 no waveform with the name 'nothing' found"},
      {"wave w = zeros(4);\nw = 3;", "0 2 can't assign a const to a wave variable"},
      {"wave w = zeros(4);\nw[1] = \"a\";", "0 2 can't assign a string to a const variable"},
      {"wave w = zeros(4);\nwave v = zeros(2);\nw[1] = v;", "0 3 can't assign a wave to a const variable"},
      {"undefined = 1;", "0 1 tried to access unknown variable 'undefined'"},
      {"wave w = zeros(4);\nw[1] = 5 % 0;", "0 2 can't write a sample of wave 'w' that is not a finite number"},
  };
  // A fresh setup per program keeps each case's single message apart from the others.
  for (const Case& c : cases) {
    CompilerSetup fresh(AwgDeviceType::MusaroSg);
    EXPECT_EQ(compileError(*fresh.compiler, c.program), "Compiler error while evaluating sequence") << c.program;
    EXPECT_EQ(messageTexts(*fresh.compiler), (std::vector<std::string>{c.message})) << c.program;
  }
}

// The scope's refusal is caught: the expression reads as the assigned value.
TEST_F(CompilerAssignTest, ARefusedWriteReadsAsTheAssignedValue) {
  run("const c = 1;");
  // The refused write leaves c at 1 in the scope, yet the expression still yields the const 2.
  auto result = run("c = 2;");
  ASSERT_EQ(result->values.size(), 1u);
  EXPECT_EQ(result->values[0].varType, VarType::eCONST);
  EXPECT_EQ(result->values[0].value.toDouble(), 2.0);
  EXPECT_EQ(global->readConst("c", EDirection::eOUT).value.toDouble(), 1.0);
}

// Two identical generator calls share one waveform: writing an element of
// one variable copies it first, and the copy is never handed out again.
TEST_F(CompilerAssignTest, AnElementWriteCopiesASharedWaveFirst) {
  // zeros(8) twice gives a and b one waveform; the write to a copies it, so b keeps 0.0, its use
  // count drops to 1 and only the copy is marked modified. A later zeros(8) gets b's waveform
  // again, never the modified copy.
  run("wave a = zeros(8);\nwave b = zeros(8);\na[3] = 0.5;");
  EXPECT_EQ(waveOf("a")->signal.samples[3], 0.5);
  EXPECT_EQ(waveOf("b")->signal.samples[3], 0.0);
  EXPECT_NE(waveOf("a"), waveOf("b"));
  EXPECT_TRUE(waveOf("a")->modified);
  EXPECT_FALSE(waveOf("b")->modified);
  EXPECT_EQ(waveOf("b")->useCount, 1);
  run("wave c = zeros(8);");
  EXPECT_EQ(waveOf("c"), waveOf("b"));
}

// Nothing is written through a dry-run scope, for an element without a
// waveform, nor a sample that is not a finite number.
TEST_F(CompilerAssignTest, ElementWritesThatLeaveTheSamples) {
  run("wave a = zeros(8);");
  // A sub-scope marked dryRun evaluates the write without touching the samples or the use count.
  auto dry = global->createSubScope("untaken");
  dry->dryRun = true;
  run("a[2] = 0.5;", dry);
  EXPECT_EQ(waveOf("a")->signal.samples[2], 0.0);
  EXPECT_EQ(waveOf("a")->useCount, 1);

  auto element = target("a[1] = 0;");
  // With the element's waveform cleared, the assignment writes nothing and reports nothing.
  element->element()->setWaveform(nullptr);
  auto value = std::make_shared<EvalResults>();
  value->setValue(Value(0.25));
  compiler.evalAssign(element, value, statement("a[1] = 0;"), global);
  EXPECT_TRUE(messageTexts(compiler).empty());

  compiler.setLineNr(4);
  value->setValue(Value(std::numeric_limits<double>::infinity()));
  compiler.evalAssign(target("a[1] = 0;"), value, statement("a[1] = 0;"), global);
  EXPECT_EQ(messageTexts(compiler),
            (std::vector<std::string>{"0 1 can't write a sample of wave 'a' that is not a finite number"}));
  // The infinite sample is not written, so the wave stays unmodified.
  EXPECT_EQ(waveOf("a")->signal.samples[1], 0.0);
  EXPECT_FALSE(waveOf("a")->modified);
}

// A parameter's text while its function is checked becomes a wave of its own.
TEST_F(CompilerAssignTest, AnArgumentTextGivesANewEmptyWave) {
  // w is declared without a value; its waveform before the assignment is kept for comparison.
  run("wave w;");
  const auto before = waveOf("w");
  auto value = std::make_shared<EvalResults>();
  value->setValue(VarType::eSTRING, VarSubType::eARG, Value("p"));
  // A string marked eARG stands for a parameter's text; assigning it gives w a new waveform whose
  // name becomes the result's value.
  auto result = compiler.evalAssign(target("w = 0;"), value, statement("w = 0;"), global);
  ASSERT_EQ(result->values.size(), 1u);
  EXPECT_EQ(result->values[0].varType, VarType::eWAVE);
  EXPECT_EQ(result->values[0].subType, VarSubType::eARG);
  ASSERT_TRUE(waveOf("w"));
  EXPECT_NE(waveOf("w"), before);
  EXPECT_EQ(result->values[0].value, Value(waveOf("w")->name));
}

}  // namespace
}  // namespace vexor::testing
