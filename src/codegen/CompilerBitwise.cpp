// The bitwise operators & | and ~. Two compile-time numbers fold into an
// integer; a var leads to register code. A boolean constant beside a var
// decides the result on its own (x & false, x | true), dropping the var's
// code, or leaves the var's truth value deciding (x & true, x | false).
#include "codegen/Compiler.h"

#include "codegen/Operand.h"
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
  bool isAnd;
  ErrorMessageT refusal;
  // The truth value of a boolean constant that decides the result alone.
  bool deciding;
};

constexpr BitwiseOperator kAnd{true, ErrorMessageT::cannotBitwiseAnd, false};
constexpr BitwiseOperator kOr{false, ErrorMessageT::cannotBitwiseOr, true};

bool isBooleanConstant(const Operand& o) { return o.isNumber() && o.subType == VarSubType::eBOOL; }

}  // namespace

Compiler::EvalPtr Compiler::evalAnd(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope) {
  return evalBitwise(left, right, scope, kAnd.isAnd);
}

Compiler::EvalPtr Compiler::evalOr(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope) {
  return evalBitwise(left, right, scope, kOr.isAnd);
}

Compiler::EvalPtr Compiler::evalBitwise(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope,
                                        bool isAnd) {
  const BitwiseOperator& op = isAnd ? kAnd : kOr;
  const Operand l(left.get());
  const Operand r(right.get());
  if (l.is(VarType::eVAR) && r.isNumber()) return bitwiseWithConstant(left, right, scope, isAnd);
  if (l.isNumber() && r.is(VarType::eVAR)) return bitwiseWithConstant(right, left, scope, isAnd);
  auto result = std::make_shared<EvalResults>();
  if (l.is(VarType::eVAR) && r.is(VarType::eVAR)) {
    carryCode(*result, left.get());
    carryCode(*result, right.get());
    const int n = Resources::getRegisterNumber();
    appendEntries(*result, asmCommands->addi(n, l.reg, Immediate(0)));
    appendEntry(*result, isAnd ? asmCommands->andr(n, r.reg) : asmCommands->orr(n, r.reg));
    result->setValue(VarType::eVAR, combine(l.subType, r.subType), Value(), n);
  } else if (l.isNumber() && r.isNumber()) {
    const int32_t a = l.value.toInt();
    const int32_t b = r.value.toInt();
    if (a < 0 || b < 0) {
      errorMessage(ErrorMessages::format(ErrorMessageT::bitwiseOnNegativeOperands, a, b), -1);
    }
    result->setValue(combine(l.type, r.type), combine(l.subType, r.subType), Value(isAnd ? a & b : a | b));
  } else {
    errorMessage(ErrorMessages::format(op.refusal, l.kindName(), r.kindName()), -1);
  }
  return result;
}

// A var and a compile-time number. Only the var's code is carried; a
// deciding boolean constant carries none.
Compiler::EvalPtr Compiler::bitwiseWithConstant(const EvalPtr& var, const EvalPtr& constant,
                                                const ScopePtr& scope, bool isAnd) {
  const BitwiseOperator& op = isAnd ? kAnd : kOr;
  const Operand v(var.get());
  const Operand c(constant.get());
  auto result = std::make_shared<EvalResults>();
  if (isBooleanConstant(c)) {
    if (c.value.toBool() == op.deciding) {
      result->setValue(c.type, VarSubType::eBOOL, c.value);
      return result;
    }
    EvalPtr truth = valueToBool(var, scope);
    carryCode(*result, truth.get());
    result->setValue(VarType::eVAR, VarSubType::eBOOL, Value(), Operand(truth.get()).reg);
    return result;
  }
  carryCode(*result, var.get());
  const int n = Resources::getRegisterNumber();
  appendEntries(*result, isAnd ? asmCommands->andi(n, v.reg, c.value) : asmCommands->ori(n, v.reg, c.value));
  result->setValue(VarType::eVAR, combine(v.subType, c.subType), Value(), n);
  return result;
}

// The operand's own result is returned, every bit of its value inverted.
Compiler::EvalPtr Compiler::evalInv(const ExprPtr& node, const ScopePtr& scope) {
  EvalPtr operand = evaluate(node->child(0), scope);
  if (!operand) {
    errorMessage(ErrorMessages::format(ErrorMessageT::onlyConstOrVarInverted, "none"), -1);
    return std::make_shared<EvalResults>();
  }
  const Operand o(operand.get());
  if (o.is(VarType::eVAR)) {
    const int t = Resources::getRegisterNumber();
    appendEntries(*operand, asmCommands->addi(t, kZero, Immediate(-1)));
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
