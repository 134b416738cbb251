/*
 * Tests how the compiler evaluates syntax trees: which node kinds it refuses and with what text,
 * how statement lists join their results, how literals turn into values and text, how declarations
 * enter names, and how cancelling stops work. A fixture builds tree nodes by hand and evaluates
 * them in a global scope made the way compile makes it. Other tests compile whole programs on
 * fresh compilers. They check that the nesting depth limit holds and is given back after failures.
 * They also check that nested constructs hand their node chains upward without walking them.
 */
#include "CompilerFixture.h"

#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "frontend/Expression.h"
#include "ir/Node.h"
#include "ir/NodeChain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace vexor::testing {
namespace {

using K = EOperationType;

// Members are initialised in declaration order, so `setup` has to come before `compiler` and
// `global`, which both read it.
class CompilerEvalTest : public ::testing::Test {
 protected:
  // Builds a command node of the given command type.
  std::shared_ptr<Expression> command(ECommandType type, int line) {
    auto node = treeNode(K::eCOMMAND, line);
    node->command = type;
    return node;
  }
  // Builds a `var` declaration node; evaluating it declares `name` in the scope and gives the name
  // as its text.
  std::shared_ptr<Expression> declaration(const std::string& name, int line) {
    auto node = treeNode(K::eVARIABLE, line);
    node->name = name;
    node->type = VarType::eVAR;
    return node;
  }
  // Only a CompilerException is caught, so any other exception still escapes and fails the test.
  std::string thrown(const std::function<void()>& f) {
    try {
      f();
    } catch (const CompilerException& e) {
      return e.what();
    }
    return "<no exception>";
  }

  CompilerSetup setup{AwgDeviceType::MusaroQa};
  Compiler& compiler = *setup.compiler;
  std::shared_ptr<Resources> global = globalScope(setup);
};

TEST_F(CompilerEvalTest, NodesThatCannotBeEvaluatedThrow) {
  EXPECT_EQ(thrown([&] { compiler.evaluate(treeNode(K::ePARAMLIST, 1), global); }),
            "Internal compiler error: type ePARAMLIST should never need to be evaluated.");
  EXPECT_EQ(thrown([&] { compiler.evalStmt(treeNode(K::eVALUE, 1), global); }),
            "Internal compiler error: type eVALUE should never appear in a statement list.");
  EXPECT_EQ(thrown([&] { compiler.evaluate(command(ECommandType::eCASE, 1), global); }),
            "case should only be called out of a switch statment");
  // This kind has no name, so the message carries an empty type name between the two spaces.
  EXPECT_EQ(thrown([&] { compiler.evaluate(treeNode(static_cast<K>(40), 1), global); }),
            "Internal compiler error: type  should never need to be evaluated.");
  // A command without an evaluator is the compiler's fault, never an empty result.
  EXPECT_EQ(thrown([&] { compiler.evaluate(command(static_cast<ECommandType>(30), 4), global); }),
            "Internal compiler error: command 30 has no evaluator.");
}

TEST_F(CompilerEvalTest, MissingResultsAndLabels) {
  // A null tree gives an empty result rather than throwing.
  EXPECT_FALSE(compiler.evaluate(nullptr, global));
  EXPECT_FALSE(compiler.evalStmt(nullptr, global));
  // A variable-type node evaluates to nothing, but it still moves the compiler's current line to
  // the node's line.
  EXPECT_FALSE(compiler.evaluate(treeNode(K::eVARIABLETYPE, 2), global));
  EXPECT_EQ(compiler.getCurrentLine(), 2);

  auto name = treeNode(K::eVARIABLE, 3);
  name->name = "here";
  // The label takes its name from its single variable child.
  auto label = compiler.evaluate(treeNode(K::eLABEL, 3, {name}), global);
  ASSERT_EQ(label->asmList.size(), 1u);
  EXPECT_EQ(label->asmList[0].instruction.command, Assembler::LABEL);
  EXPECT_EQ(label->asmList[0].instruction.label, "here");
}

TEST_F(CompilerEvalTest, StatementListJoinsTextsAndValuesAndStopsAtAMissingStatement) {
  auto list = treeNode(K::eSTMTLIST, 1, {declaration("a", 1), declaration("b", 2), declaration("c", 3)});
  auto joined = compiler.evaluate(list, global);
  EXPECT_EQ(joined->text, "a, b, c");
  EXPECT_EQ(joined->values.size(), 3u);
  EXPECT_FALSE(joined->chain.head());
  EXPECT_FALSE(joined->returned);

  auto broken = treeNode(K::eSTMTLIST, 5, {declaration("d", 5), nullptr, declaration("e", 7)});
  auto partial = compiler.evaluate(broken, global);
  EXPECT_EQ(partial->text, "d");
  EXPECT_FALSE(global->variableExists("e"));
  EXPECT_EQ(messageTexts(compiler),
            (std::vector<std::string>{"1 5 broken or empty statement list detected"}));

  auto empty = compiler.evaluate(treeNode(K::eSTMTLIST, 8), global);
  EXPECT_TRUE(empty->values.empty());
  EXPECT_TRUE(empty->asmList.empty());
  EXPECT_TRUE(empty->text.empty());
}

TEST_F(CompilerEvalTest, LiteralsGiveTheirValueAndText) {
  struct NumberCase {
    double value;
    const char* text;
  };
  // The texts keep five significant digits and switch to exponent form from 1e+05 upward or below
  // 1e-04. 99999.5 rounds up to 1e+05 and so takes exponent form, while 99999 stays plain.
  // Negative zero keeps its sign.
  for (const NumberCase& c : {NumberCase{123456, "1.2346e+05"}, NumberCase{3.14159265, "3.1416"},
                              NumberCase{0.5, "0.5"}, NumberCase{1e6, "1e+06"},
                              NumberCase{99999.5, "1e+05"}, NumberCase{1e-5, "1e-05"},
                              NumberCase{0.0001, "0.0001"}, NumberCase{0, "0"},
                              NumberCase{-2.5, "-2.5"}, NumberCase{1.7976931348623157e308, "1.7977e+308"},
                              NumberCase{99999, "99999"}, NumberCase{-99999, "-99999"},
                              NumberCase{100000, "1e+05"}, NumberCase{-0.0, "-0"}}) {
    auto node = treeNode(K::eVALUE, 1);
    node->value = c.value;
    auto result = compiler.evaluate(node, global);
    ASSERT_EQ(result->values.size(), 1u);
    EXPECT_EQ(result->values[0].varType, VarType::eCONST);
    EXPECT_EQ(result->values[0].value, Value(c.value));
    EXPECT_EQ(result->text, c.text);
  }
  struct TextCase {
    const char* literal;
    const char* text;
  };
  // A matching pair of quotes at both ends is stripped. Mismatched quotes are kept as written, a
  // lone quote gives empty text, and text without quotes passes through unchanged.
  for (const TextCase& c : {TextCase{"\"abc\"", "abc"}, TextCase{"'x'", "x"},
                            TextCase{"\"ab'", "\"ab'"}, TextCase{"\"", ""}, TextCase{"\"\"", ""},
                            TextCase{"plain", "plain"}}) {
    auto node = treeNode(K::eVALUE, 1);
    node->type = VarType::eSTRING;
    node->name = c.literal;
    auto result = compiler.evaluate(node, global);
    ASSERT_EQ(result->values.size(), 1u);
    EXPECT_EQ(result->values[0].varType, VarType::eSTRING);
    EXPECT_EQ(result->values[0].value, Value(c.text));
    EXPECT_EQ(result->text, c.text);
  }
}

// The depth is given back on every way out, exceptions included.
TEST_F(CompilerEvalTest, DepthIsRestoredAfterFailedEvaluations) {
  // Twice the limit of failed evaluations in a row: if any of them left depth behind, the nest
  // that follows would go over the limit.
  for (int i = 0; i < 2 * static_cast<int>(Compiler::maxEvalDepth); ++i) {
    EXPECT_THROW(compiler.evaluate(treeNode(K::ePARAMLIST, 1), global), CompilerException);
  }
  std::shared_ptr<Expression> chain = declaration("x", 1);
  for (int i = 0; i < static_cast<int>(Compiler::maxEvalDepth) - 1; ++i) {
    chain = treeNode(K::eSTMTLIST, 1, {declaration("x" + std::to_string(i), 1), chain});
  }
  EXPECT_TRUE(compiler.evaluate(chain, global));  // 499 nested evaluations
  // One more level reaches the limit. A fresh scope is used so the already declared names are not
  // declared a second time.
  chain = treeNode(K::eSTMTLIST, 1, {declaration("y", 1), chain});
  EXPECT_EQ(thrown([&] { compiler.evaluate(chain, globalScope(setup)); }),
            "Internal compiler error: Recursion depth limit (500) exceeded during program evaluation");
}

TEST_F(CompilerEvalTest, NestedBlocksCountAgainstTheDepthLimit) {
  struct Case {
    int depth;
    const char* error;
  };
  // 498 nested blocks still fit under the limit and 499 do not. 4000 shows that a far deeper nest
  // fails in the same way.
  for (const Case& c : {Case{498, "<no exception>"}, Case{499, "Error in sequence"},
                        Case{4000, "Error in sequence"}}) {
    CompilerSetup fresh(AwgDeviceType::MusaroQa);
    EXPECT_EQ(compileError(*fresh.compiler, nestedBlocks(c.depth)), c.error) << c.depth;
  }
  CompilerSetup deep(AwgDeviceType::MusaroQa);
  compileError(*deep.compiler, nestedBlocks(4000));
  EXPECT_EQ(messageTexts(*deep.compiler),
            (std::vector<std::string>{"0 1 Internal compiler error: Recursion depth limit (500) "
                                      "exceeded during program evaluation"}));
}

// Statements outside a loop record an error at their line; evaluation goes
// on and the compilation stops after it.
TEST_F(CompilerEvalTest, UnsupportedStatementsAreErrorsAtTheirLine) {
  CompilerSetup fresh(AwgDeviceType::MusaroQa);
  // The compile throws a general error once both lines have recorded their own messages.
  EXPECT_EQ(compileError(*fresh.compiler, "continue;\nbreak;"), "Compiler error while evaluating sequence");
  EXPECT_EQ(messageTexts(*fresh.compiler),
            (std::vector<std::string>{"0 1 continue statement is not supported",
                                      "0 2 break statement is not supported"}));
}

TEST_F(CompilerEvalTest, DeclarationsEnterNamesAndReportScopeErrorsAtTheirLine) {
  // Each kind of declaration enters its names into the global scope, and the joined text lists
  // every name in source order.
  auto result = compiler.evaluate(compiler.parse("var a, b;\nconst c;\ncvar d;\nstring s;\nwave w;"),
                                  global);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->text, "a, b, c, d, s, w");
  for (const char* name : {"a", "b", "c", "d", "s", "w"}) EXPECT_TRUE(global->variableExists(name));
  // A declared wave also registers a waveform in the wavetable, under the name the scope holds for
  // it.
  EXPECT_TRUE(setup.wavetable->waveformExists(global->readWave("w", EDirection::eIN).value.toString()));
  EXPECT_FALSE(compiler.hasError());

  CompilerSetup fresh(AwgDeviceType::MusaroQa);
  EXPECT_EQ(compileError(*fresh.compiler, "var a;\nvar a;"), "Compiler error while evaluating sequence");
  const auto messages = fresh.compiler->getCompileMessages();
  ASSERT_EQ(messages.size(), 1u);
  // The second declaration of `a` is the one reported.
  EXPECT_EQ(messages[0].line, 2);
}

// A cancel callback that reports cancellation on every query.
class CancelNow : public CancelCallback {
 public:
  bool isCancelled() override { return true; }
};

TEST_F(CompilerEvalTest, ACancelledCompilationEvaluatesNothing) {
  auto cancel = std::make_shared<CancelNow>();
  compiler.setCancelCallback(cancel);
  // Under cancellation, evaluation gives nothing and declares nothing.
  EXPECT_FALSE(compiler.evaluate(declaration("a", 1), global));
  EXPECT_FALSE(global->variableExists("a"));
  // Compiling "continue;" would normally record an error; cancelled, it gives an empty result and
  // records no message.
  const auto result = compiler.compile("continue;");
  EXPECT_TRUE(result.first.empty());
  EXPECT_TRUE(compiler.getCompileMessages().empty());
  cancel.reset();  // a released callback cancels nothing
  EXPECT_TRUE(compiler.evaluate(declaration("a", 1), global));
}

// A chain of 300 plays handed up through a nest, each level playing once
// more behind it: each level attaches behind the chain below it by its
// end, so finding the ends passes as many nodes under 120 levels as under
// 4. Once each level walked the chain from its first node.
TEST(CompilerEvalChainTest, NestsHandTheirChainsUpWithoutWalkingThem) {
  const std::string plays = "cvar i;\nfor (i = 0; i < 300; i++) { playWave(w); }\n";
  // Each level opens a construct and declares its own cvar, and each closing plays once more, so
  // the 300-play loop sits at the innermost level.
  auto nested = [&](const char* opening, const char* closing, int levels) {
    std::string text = "wave w = ones(32);\n";
    for (int level = 0; level < levels; ++level) text += std::string(opening) + "cvar n" + std::to_string(level) + " = 0;\n";
    text += plays;
    for (int level = 0; level < levels; ++level) text += closing;
    return text;
  };
  // Ignores the opening and closing texts: each function calls the one below it and then plays,
  // and the last function is called at top level.
  auto calls = [&](const char*, const char*, int levels) {
    std::string text = "wave w = ones(32);\nvoid f0() {\n" + plays + "}\n";
    for (int k = 1; k < levels; ++k) text += "void f" + std::to_string(k) + "() { f" + std::to_string(k - 1) + "(); playWave(w); }\n";
    return text + "f" + std::to_string(levels - 1) + "();\n";
  };
  struct Kind {
    const char* name;
    const char* opening;
    const char* closing;
    std::function<std::string(const char*, const char*, int)> program;
  };
  const Kind kinds[] = {
      {"if", "if (1) { ", "playWave(w); }\n", nested},
      {"else", "if (0) { } else { ", "playWave(w); }\n", nested},
      {"switch", "switch (1) { case 1: { ", "playWave(w); } }\n", nested},
      {"for", "cvar k; for (k = 0; k < 1; k++) { ", "playWave(w); }\n", nested},
      {"calls", "", "", calls},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    auto passed = [&](int levels) {
      // The node counter is global, so only the difference across one compile is measured.
      const std::uint64_t before = NodeChain::passedNodes();
      const CompileOutcome outcome = compileOn(AwgDeviceType::MusaroSg, kind.program(kind.opening, kind.closing, levels));
      EXPECT_EQ(outcome.error, "<no exception>");
      return NodeChain::passedNodes() - before;
    };
    // Equal counts for 4 and 120 levels mean that joining each level costs nothing that grows with
    // the length of the chain below it.
    EXPECT_EQ(passed(4), passed(120));
  }
}

}  // namespace
}  // namespace vexor::testing
