// The operator dispatch: an operator node evaluates both operands, checks
// that their types combine, and hands both results to the evaluator of its
// operator, which decides what is folded at compile time and what becomes
// register code.
#include "codegen/Compiler.h"

#include "eval/CompilerException.h"
#include "eval/EvalResults.h"
#include "foundation/ErrorMessages.h"
#include "frontend/Expression.h"
#include "frontend/VarType.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vexor {

using C = Compiler;

// Indexed by EOperator. <=, >= and != invert the result of >, < and ==.
const std::array<Compiler::OperatorEntry, kOperatorCount> Compiler::operatorTable =
    std::to_array<OperatorEntry>({
    {" + ", "", [](C& c, const Operation& o) { return c.evalPlus(o.left, o.right, o.scope); }},
    {" - ", "", [](C& c, const Operation& o) { return c.evalMinus(o.left, o.right, o.scope); }},
    {" * ", "", [](C& c, const Operation& o) { return c.evalMult(o.left, o.right, o.scope); }},
    {" / ", "", [](C& c, const Operation& o) { return c.evalDiv(o.left, o.right); }},
    {" % ", "", [](C& c, const Operation& o) { return c.evalMod(o.left, o.right); }},
    {" >> ", "", [](C& c, const Operation& o) { return c.evalShift(o.left, o.right, o.scope, true); }},
    {" << ", "", [](C& c, const Operation& o) { return c.evalShift(o.left, o.right, o.scope, false); }},
    {" > ", "", [](C& c, const Operation& o) { return c.evalComparison(EOperator::eGT, o.left, o.right); }},
    {" < ", "", [](C& c, const Operation& o) { return c.evalComparison(EOperator::eLT, o.left, o.right); }},
    {" <= ", "", [](C& c, const Operation& o) { return c.invertBool(c.evalComparison(EOperator::eGT, o.left, o.right), o.scope); }},
    {" >= ", "", [](C& c, const Operation& o) { return c.invertBool(c.evalComparison(EOperator::eLT, o.left, o.right), o.scope); }},
    {" == ", "", [](C& c, const Operation& o) { return c.evalComparison(EOperator::eEQ, o.left, o.right); }},
    {" != ", "", [](C& c, const Operation& o) { return c.invertBool(c.evalComparison(EOperator::eEQ, o.left, o.right), o.scope); }},
    {"", "++", [](C& c, const Operation& o) { return c.evalStep(o.left, o.right, o.scope, 1); }},
    {"", "--", [](C& c, const Operation& o) { return c.evalStep(o.left, o.right, o.scope, -1); }},
    {" & ", "", [](C& c, const Operation& o) { return c.evalBitwise(o.left, o.right, o.scope, true); }},
    {" | ", "", [](C& c, const Operation& o) { return c.evalBitwise(o.left, o.right, o.scope, false); }},
    {{}, {}, &C::refuseXor},
    {" && ", "", [](C& c, const Operation& o) { return c.evalLogAnd(o.left, o.right, o.scope); }},
    {" || ", "", [](C& c, const Operation& o) { return c.evalLogOr(o.left, o.right, o.scope); }},
    {" = ", "", [](C& c, const Operation& o) { return c.evalAssign(o.left, o.right, o.node, o.scope); }},
    {{}, {}, &C::refuseMissingOperator},
});

namespace {

// The type of an operand for the type check: its value's, when it has
// exactly one.
VarType operandType(const EvalResults& operand) {
  return operand.values.size() == 1 ? operand.values[0].varType : VarType::eNOTYPE;
}

// Written into the result's own text, in one string: operators nest, and a
// chain of concatenations would allocate a temporary at each step. A result
// taken over from the left operand already starts with that operand's text
// and is only lengthened; one taken over from the right has the left text
// and the infix put in front of its own.
void setOperatorText(EvalResults& into, const EvalResults& left, std::string_view infix,
                     const EvalResults& right, std::string_view suffix) {
  std::string& text = into.text;
  // Grown once, to the whole length; most texts have the room already, and
  // asking costs a call.
  const std::size_t length = left.text.size() + infix.size() + right.text.size() + suffix.size();
  if (length > text.capacity()) text.reserve(length);
  if (&into == &left) {
    text.append(infix).append(right.text);
  } else if (&into == &right) {
    text.insert(0, infix).insert(0, left.text);
  } else {
    text.assign(left.text).append(infix).append(right.text);
  }
  if (!suffix.empty()) text.append(suffix);
}

// The result of an absent operand: out of line, as operands are nearly
// always there. x++ has no right operand and ++x no left one: a step lacks
// one each time and only reads it (its result is always new), so all steps
// share the compiler's kept empty result. Any other operator gets its own,
// which it may take over.
[[gnu::noinline]] std::shared_ptr<EvalResults> emptyOperand(const Expression& operation,
                                                           const std::shared_ptr<EvalResults>& kept) {
  if (operation.op == EOperator::eINC || operation.op == EOperator::eDEC) return kept;
  return EvalResults::make();
}

}  // namespace

// Inline in evalOperation, its only caller: a call per operand costs more
// than the test.
inline Compiler::EvalPtr Compiler::evalOperand(const ExprPtr& operand, const ScopePtr& scope,
                                               const Expression& operation) {
  return operand ? evaluate(operand, scope) : emptyOperand(operation, absentStepOperand);
}

Compiler::EvalPtr Compiler::evalOperation(const ExprPtr& node, const ScopePtr& scope) {
  if (!node) {
    errorMessage(errMsg[ErrorMessageT::emptyOperation], currentLine);
    return EvalResults::make();
  }
  if (node->kind != EOperationType::eOPERATOR) {
    errorMessage(errMsg[ErrorMessageT::noValidOperationType], lineOf(*node));
    return EvalResults::make();
  }
  // A declaration with initialiser: its left operand declares the name.
  const bool declares = node->type != VarType::eNOTYPE && node->op == EOperator::eASSIGN && node->left();
  if (declares) node->left()->type = node->type;

  EvalPtr left = evalOperand(node->left(), scope, *node);
  EvalPtr right = evalOperand(node->right(), scope, *node);
  if (!left || !right) return EvalResults::make();
  VarType typed;
  try {
    typed = combine(operandType(*left), operandType(*right));
  } catch (const VarTypeException& e) {
    errorMessage(e.what(), lineOf(*node));
    return EvalResults::make();
  }
  const auto index = static_cast<std::size_t>(node->op);
  if (index >= operatorTable.size() || operatorTable[index].evaluate == nullptr) {
    throw CompilerException("Internal compiler error: operator " + std::to_string(index) +
                            " has no evaluator.");
  }
  const OperatorEntry& entry = operatorTable[index];
  const Operation operation{node, scope, left, right, typed};
  EvalPtr evaluated = entry.evaluate(*this, operation);
  if (!evaluated) return typedResult(operation);
  if (entry.infix.data() != nullptr) {
    setOperatorText(*evaluated, *left, entry.infix, *right, entry.suffix);
    // An operand's text may be a long literal's, copied into the
    // operation's at every pass of an unrolled loop.
    budget.chargeTextCopy(evaluated->text.size());
  }
  return evaluated;
}

Compiler::EvalPtr Compiler::typedResult(const Operation& operation) {
  auto result = EvalResults::make();
  result->setValue(operation.typed);
  return result;
}

Compiler::EvalPtr Compiler::refuseXor(Compiler& compiler, const Operation& operation) {
  compiler.errorMessage(errMsg[ErrorMessageT::xorUnsupported], compiler.currentLine);
  return typedResult(operation);
}

Compiler::EvalPtr Compiler::refuseMissingOperator(Compiler& compiler, const Operation& operation) {
  compiler.errorMessage(errMsg[ErrorMessageT::operationWithoutOperator],
                        compiler.lineOf(*operation.node));
  return typedResult(operation);
}

}  // namespace vexor
