// The bitwise operators & | and ~. Two compile-time numbers fold
// (foldNumbers); a var leads to register code. A boolean constant beside a
// var decides the result on its own (x & false, x | true), dropping the
// var's code, or leaves the var's truth value deciding (x & true, x | false).
#include "codegen/Compiler.h"

#include "codegen/OperandPair.h"
#include "codegen/RegisterForms.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "frontend/Expression.h"

namespace vexor {

namespace {

const AsmRegister kZero(0);

// What distinguishes & from |.
struct BitwiseOperator {
  EOperator op;
  const RegisterForms& forms;
  ErrorMessageT refusal;
  // The truth value of a boolean constant that decides the result alone.
  bool deciding;
};

const BitwiseOperator kAnd{EOperator::eBITAND, kAndForms, ErrorMessageT::cannotBitwiseAnd, false};
const BitwiseOperator kOr{EOperator::eBITOR, kOrForms, ErrorMessageT::cannotBitwiseOr, true};

bool isBooleanConstant(const Operand& o) { return o.isNumber() && o.subType == VarSubType::eBOOL; }

}  // namespace

Compiler::EvalPtr Compiler::evalBitwise(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope,
                                        bool isAnd) {
  const BitwiseOperator& op = isAnd ? kAnd : kOr;
  const OperandPair pair(left.get(), right.get());
  using Kind = OperandPair::Kind;
  if (pair.is(Kind::var, Kind::number) && isBooleanConstant(pair.right)) {
    return decidedByBoolean(left, pair.right, scope, op.deciding);
  }
  if (pair.is(Kind::number, Kind::var) && isBooleanConstant(pair.left)) {
    return decidedByBoolean(right, pair.left, scope, op.deciding);
  }
  if (pair.inRegister()) {
    return computeInRegister(op.forms, pair, left, right, combine(pair.left.subType, pair.right.subType));
  }
  return foldOrRefuse(op.op, pair, op.refusal);
}

// A var and a boolean constant: a deciding constant is the result and
// carries no code; otherwise the var's truth value is.
Compiler::EvalPtr Compiler::decidedByBoolean(const EvalPtr& var, const Operand& constant, const ScopePtr& scope,
                                             bool deciding) {
  auto result = EvalResults::make();
  if (constant.value.toBool() == deciding) {
    result->setValue(constant.type, VarSubType::eBOOL, constant.value);
    return result;
  }
  EvalPtr truth = valueToBool(var, scope);
  carryCode(*result, truth.get());
  result->setValue(VarType::eVAR, VarSubType::eBOOL, Value(), Operand(truth.get()).reg);
  return result;
}

// The operand's own result is returned, every bit of its value inverted.
Compiler::EvalPtr Compiler::evalInv(const ExprPtr& node, const ScopePtr& scope) {
  EvalPtr operand = evaluate(node->child(0), scope);
  if (!operand) {
    errorMessage(ErrorMessages::format(ErrorMessageT::onlyConstOrVarInverted, "none"), -1);
    return EvalResults::make();
  }
  const Operand o(operand.get());
  if (o.is(VarType::eVAR)) {
    const int t = Resources::getRegisterNumber();
    asmCommands->addi(operand->asmList, t, kZero, -1);
    appendEntry(*operand, asmCommands->subr(t, o.reg));  // t = -1 - R
    operand->setValue(VarType::eVAR, t);
  } else if (o.isNumber()) {
    const int32_t v = o.value.toInt();
    if (v < 0) errorMessage(ErrorMessages::format(ErrorMessageT::bitwiseOnNegativeOperand, v), -1);
    operand->setValue(VarType::eCONST, VarSubType::eNONE, Value(int32_t{~v}));
  } else {
    errorMessage(ErrorMessages::format(ErrorMessageT::onlyConstOrVarInverted, o.kindName()), -1);
  }
  return operand;
}

}  // namespace vexor
