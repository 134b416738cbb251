// Truth values: the conversion of a value into the boolean 1 or 0, its
// inversion, the logical operators, and the conditional branches of the
// control statements. A compile-time value folds; a var gets register code.
#include "codegen/Compiler.h"

#include "codegen/Operand.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "frontend/Expression.h"

namespace vexor {

namespace {

Value truth(bool b) { return Value(int32_t{b ? 1 : 0}); }

}  // namespace

Compiler::EvalPtr Compiler::valueToBool(const EvalPtr& value, const ScopePtr&) {
  if (!value) return EvalResults::make();
  const Operand operand(value.get());
  if (operand.isBool()) return value;
  auto result = EvalResults::make();
  carryCode(*result, value.get());
  if (operand.is(VarType::eVAR)) {
    const int b = Resources::getRegisterNumber();
    const std::string label = Resources::newLabel("bool");
    asmCommands->asmZero(result->asmList, b);
    asmCommands->brz(result->asmList, operand.reg, label);
    asmCommands->asmOne(result->asmList, b);
    asmCommands->asmLabel(result->asmList, label);
    result->setValue(VarType::eVAR, VarSubType::eBOOL, Value(), b);
  } else if (operand.isNumber()) {
    // toInt, not toBool: 0.5 counts as false, as in a branch condition.
    result->setValue(operand.type, VarSubType::eNONE, truth(operand.value.toInt() != 0));
  } else if (operand.is(VarType::eSTRING)) {
    result->setValue(VarType::eCONST, VarSubType::eNONE, truth(!operand.value.toString().empty()));
  } else {
    errorMessage(ErrorMessages::format(ErrorMessageT::notABooleanExpression, operand.kindName()), -1);
  }
  return result;
}

// The inverting code is appended to the boolean's own result.
Compiler::EvalPtr Compiler::invertBool(const EvalPtr& value, const ScopePtr& scope) {
  if (!value) return EvalResults::make();
  EvalPtr result = Operand(value.get()).isBool() ? value : valueToBool(value, scope);
  const Operand operand(result.get());
  if (operand.is(VarType::eVAR)) {
    const int t = Resources::getRegisterNumber();
    appendEntries(*result, asmCommands->xnori(t, operand.reg, Immediate(-2)));  // t = R xor 1
    result->setValue(VarType::eVAR, t);
  } else if (operand.isNumber()) {
    result->setValue(operand.type, VarSubType::eNONE, Value(operand.value.toInt() ^ 1));
  } else {
    errorMessage(ErrorMessages::format(ErrorMessageT::cannotLogicallyInvertType, operand.kindName()), -1);
  }
  return result;
}

Compiler::EvalPtr Compiler::evalNot(const ExprPtr& node, const ScopePtr& scope) {
  EvalPtr operand = evaluate(node->child(0), scope);
  if (!operand) {
    errorMessage(ErrorMessages::format(ErrorMessageT::onlyConstOrVarLogicallyInverted, "none"), -1);
    return EvalResults::make();
  }
  const Operand value(operand.get());
  if (value.is(VarType::eVAR)) {
    const int r = Resources::getRegisterNumber();
    const std::string isZero = Resources::newLabel("nzero");
    const std::string end = Resources::newLabel("end");
    AsmList& into = operand->asmList;
    asmCommands->asmZero(into, r);
    asmCommands->brz(into, value.reg, isZero);
    asmCommands->br(into, end);
    asmCommands->asmLabel(into, isZero);
    asmCommands->asmOne(into, r);
    asmCommands->asmLabel(into, end);
    operand->setValue(VarType::eVAR, r);
  } else if (value.isNumber()) {
    operand->setValue(VarType::eCONST, VarSubType::eNONE, truth(value.value.toInt() == 0));
  } else if (value.is(VarType::eSTRING) || value.is(VarType::eWAVE)) {
    operand->setValue(VarType::eCONST, VarSubType::eNONE, truth(value.value.toString().empty()));
  } else {
    errorMessage(ErrorMessages::format(ErrorMessageT::onlyConstOrVarLogicallyInverted, value.kindName()),
                 -1);
  }
  return operand;
}

// Both operands are always evaluated and converted: there is no
// short-circuit. A boolean constant that decides the result drops the other
// operand's code (evalBitwise).
Compiler::EvalPtr Compiler::evalLogAnd(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope) {
  EvalPtr a = valueToBool(left, scope);
  EvalPtr b = valueToBool(right, scope);
  return evalBitwise(a, b, scope, true);
}

Compiler::EvalPtr Compiler::evalLogOr(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope) {
  EvalPtr a = valueToBool(left, scope);
  EvalPtr b = valueToBool(right, scope);
  return evalBitwise(a, b, scope, false);
}

namespace {

// Whether a condition branches when it is zero (brz) or when it is not
// (brnz).
enum class BranchWhen { zero, notZero };

// One conditional branch for a var; for a compile-time value either an
// unconditional branch or none at all.
AsmList conditionalJump(Compiler& compiler, const AsmCommands& commands,
                               const Compiler::EvalPtr& condition, const std::string& label,
                               BranchWhen when) {
  AsmList jump;
  if (!condition || condition->values.empty()) return jump;
  const Operand operand(condition.get());
  if (operand.is(VarType::eVAR)) {
    if (when == BranchWhen::zero) {
      commands.brz(jump, operand.reg, label);
    } else {
      commands.brnz(jump, operand.reg, label);
    }
  } else if (operand.isNumber()) {
    const bool isZero = operand.value.toInt() == 0;
    if (isZero == (when == BranchWhen::zero)) commands.br(jump, label);
  } else {
    compiler.errorMessage(errMsg[ErrorMessageT::invalidBranchArgument], -1);
  }
  return jump;
}

}  // namespace

AsmList Compiler::jumpIfZero(const EvalPtr& condition, const std::string& label) {
  return conditionalJump(*this, *asmCommands, condition, label, BranchWhen::zero);
}

AsmList Compiler::jumpIfNotZero(const EvalPtr& condition, const std::string& label) {
  return conditionalJump(*this, *asmCommands, condition, label, BranchWhen::notZero);
}

}  // namespace vexor
