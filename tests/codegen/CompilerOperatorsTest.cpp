/*
 * Tests how Compiler evaluates operator nodes. It checks the text each operator's result carries,
 * and the refusals for XOR, a missing operator, a null or non-operator node and an operator id
 * with no evaluator. It also checks that a var operand's program-flow chain survives each
 * evaluator, and that a typed assignment declares its left operand. Trees come either from parsed
 * source or from nodes built by hand with treeNode, and all of them are evaluated against the
 * global scope of a MusaroSg compiler.
 */
#include "CompilerFixture.h"

#include "eval/CompilerException.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "ir/Node.h"

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

using K = EOperationType;

class CompilerOperatorsTest : public ::testing::Test {
 protected:
  // Builds an eVARIABLE node named text at the given line.
  std::shared_ptr<Expression> name(const std::string& text, int line) {
    auto node = treeNode(K::eVARIABLE, line);
    node->name = text;
    return node;
  }
  // Builds an eOPERATOR node over the given operands; a null operand is kept as it is, which the
  // refusal tests rely on.
  std::shared_ptr<Expression> operation(EOperator op, std::vector<std::shared_ptr<Expression>> operands,
                                        int line = 2) {
    auto node = treeNode(K::eOPERATOR, line, std::move(operands));
    node->op = op;
    return node;
  }

  CompilerSetup setup{AwgDeviceType::MusaroSg};
  // Members are initialised in declaration order, so setup must come before the compiler reference
  // and the global scope drawn from it.
  Compiler& compiler = *setup.compiler;
  std::shared_ptr<Resources> global = globalScope(setup);
};

// Each operator's result reads as the expression was written.
TEST_F(CompilerOperatorsTest, EachOperatorsResultGetsTheExpressionText) {
  struct Case {
    const char* source;
    const char* text;
  };
  // Prefix forms read back as postfix: "++x" gives "x++" and "--x" gives "x--".
  const Case cases[] = {
      {"1 + 2;", "1 + 2"},   {"1 - 2;", "1 - 2"},   {"1 * 2;", "1 * 2"},   {"1 / 2;", "1 / 2"},
      {"1 % 2;", "1 % 2"},   {"1 >> 2;", "1 >> 2"}, {"1 << 2;", "1 << 2"}, {"1 > 2;", "1 > 2"},
      {"1 < 2;", "1 < 2"},   {"1 <= 2;", "1 <= 2"}, {"1 >= 2;", "1 >= 2"}, {"1 == 2;", "1 == 2"},
      {"1 != 2;", "1 != 2"}, {"1 & 2;", "1 & 2"},   {"1 | 2;", "1 | 2"},   {"1 && 2;", "1 && 2"},
      {"1 || 2;", "1 || 2"}, {"x++;", "x++"},       {"++x;", "x++"},       {"x--;", "x--"},
      {"--x;", "x--"},       {"x = 3;", "x = 3"},
  };
  for (const Case& c : cases) {
    // Each case gets its own compiler and global scope holding cvar x = 1, so no case sees the
    // variables or messages of another.
    CompilerSetup fresh(AwgDeviceType::MusaroSg);
    auto scope = globalScope(fresh);
    scope->addCvar("x", 1.0, VarSubType::eNONE);
    auto result = fresh.compiler->evaluate(fresh.compiler->parse(c.source), scope);
    ASSERT_TRUE(result) << c.source;
    EXPECT_EQ(result->text, c.text) << c.source;
  }
}

TEST_F(CompilerOperatorsTest, XorAndAMissingOperatorKeepTheCombinedTypeWithoutText) {
  auto refused = compiler.evaluate(compiler.parse("1 ^ 2;"), global);
  // XOR is refused but still yields one eCONST value, left unset, with no code and no text.
  ASSERT_EQ(refused->values.size(), 1u);
  EXPECT_EQ(refused->values[0].varType, VarType::eCONST);
  EXPECT_TRUE(refused->values[0].value.isUnset());
  EXPECT_TRUE(refused->asmList.empty());
  EXPECT_TRUE(refused->text.empty());

  // The unknown left operand is reported at its own line, 2, before the missing operator is
  // reported at the node's line, 5.
  auto none = compiler.evalOperation(operation(EOperator::eNOOP, {name("y", 2), nullptr}, 5), global);
  ASSERT_EQ(none->values.size(), 1u);
  EXPECT_EQ(messageTexts(compiler),
            (std::vector<std::string>{"0 1 XOR operations are not supported",
                                      "0 2 tried to access unknown variable 'y'",
                                      "0 5 operation without operator, something went wrong"}));
}

TEST_F(CompilerOperatorsTest, RefusedNodes) {
  compiler.setLineNr(3);
  // A null node has no line of its own, so it is reported at the current line set above (3); the
  // eVALUE node is reported at its own line, 6.
  EXPECT_TRUE(compiler.evalOperation(nullptr, global)->values.empty());
  EXPECT_TRUE(compiler.evalOperation(treeNode(K::eVALUE, 6), global)->values.empty());
  EXPECT_EQ(messageTexts(compiler), (std::vector<std::string>{"0 3 empty operation, something went wrong",
                                                              "0 6 no valid operation type"}));
  // An operator without an evaluator is the compiler's fault, never an empty result.
  try {
    // Operator id 40 has no evaluator, so evaluation throws instead of returning an empty result.
    compiler.evalOperation(operation(static_cast<EOperator>(40), {nullptr, nullptr}), global);
    ADD_FAILURE() << "no exception";
  } catch (const CompilerException& e) {
    EXPECT_STREQ(e.what(), "Internal compiler error: operator 40 has no evaluator.");
  }
}

// A var operand's code travels with its program-flow chain: a play inside
// an operand (a var function that plays) must stay reachable.
TEST_F(CompilerOperatorsTest, AVarOperandsChainGoesWhereItsCodeGoes) {
  using Ptr = Compiler::EvalPtr;
  using Evaluator = Ptr (*)(Compiler&, const Ptr&, const Ptr&, const Compiler::ScopePtr&);
  // Each lambda adapts one evaluator to a shared signature. Minus takes the constant first so that
  // the var operand stands on the right, and comparison takes no scope.
  const std::pair<const char*, Evaluator> cases[] = {
      {"+", [](Compiler& c, const Ptr& v, const Ptr& k, const auto& s) { return c.evalPlus(v, k, s); }},
      {"-", [](Compiler& c, const Ptr& v, const Ptr& k, const auto& s) { return c.evalMinus(k, v, s); }},
      {"*", [](Compiler& c, const Ptr& v, const Ptr& k, const auto& s) { return c.evalMult(v, k, s); }},
      {">", [](Compiler& c, const Ptr& v, const Ptr& k, const auto&) { return c.evalComparison(EOperator::eGT, v, k); }},
      {"&", [](Compiler& c, const Ptr& v, const Ptr& k, const auto& s) { return c.evalBitwise(v, k, s, true); }},
      {"<<", [](Compiler& c, const Ptr& v, const Ptr& k, const auto& s) { return c.evalShift(v, k, s, false); }},
      {"++", [](Compiler& c, const Ptr& v, const Ptr&, const auto& s) {
         // The step evaluator gets an empty result as its second operand and a step of 1.
         return c.evalStep(v, std::make_shared<EvalResults>(), s, 1);
       }},
      {"bool", [](Compiler& c, const Ptr& v, const Ptr&, const auto& s) { return c.valueToBool(v, s); }},
  };
  auto constant = std::make_shared<EvalResults>();
  constant->setValue(Value(3.0));
  for (const auto& [name, evaluate] : cases) {
    auto operand = std::make_shared<EvalResults>();
    operand->setValue(VarType::eVAR, 7);
    auto play = std::make_shared<Node>(Node::NodeType::play, 0, 1);
    // The operand's chain starts at a play node, standing for code the operand's evaluation
    // played.
    operand->chain = play;
    auto result = evaluate(compiler, operand, constant, global);
    // The result must keep the play at the head of its chain and must carry generated code.
    EXPECT_EQ(result->chain.head(), play) << name;
    EXPECT_FALSE(result->asmList.empty()) << name;
  }
}

// The left operand of a typed assignment is the declared variable.
TEST_F(CompilerOperatorsTest, ATypedAssignmentDeclaresItsLeftOperand) {
  auto value = treeNode(K::eVALUE, 2);
  value->value = 3;
  auto assignment = operation(EOperator::eASSIGN, {name("y", 2), value});
  // Setting the node's type to eVAR makes this a declaration of y with an initial value of 3.
  assignment->type = VarType::eVAR;
  compiler.evalOperation(assignment, global);
  EXPECT_EQ(global->getVariableType("y"), VarType::eVAR);
}

}  // namespace
}  // namespace vexor::testing
