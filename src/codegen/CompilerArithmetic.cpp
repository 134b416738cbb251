// The arithmetic operators + - * / % and the unary minus and plus. Two
// compile-time numbers fold into a double; a var leads to register code
// (there is no multiply instruction: a var times a natural number becomes
// shifts and adds); strings join; waves go to the waveform functions.
#include "codegen/Compiler.h"

#include "codegen/Operand.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "frontend/Expression.h"

#include <cmath>

namespace vexor {

namespace {

const AsmRegister kZero(0);

// The class by which the arithmetic rules match an operand.
enum class Kind { var, number, text, wave, none };

Kind kindOf(const Operand& o) {
  if (o.is(VarType::eVAR)) return Kind::var;
  if (o.isNumber()) return Kind::number;
  if (o.is(VarType::eSTRING)) return Kind::text;
  if (o.is(VarType::eWAVE)) return Kind::wave;
  return Kind::none;
}

// A folded result: the combined kinds (a cvar on either side makes a cvar),
// the value always a double.
void setFolded(EvalResults& result, const Operand& left, const Operand& right, double value) {
  result.setValue(combine(left.type, right.type), combine(left.subType, right.subType), Value(value));
}

// -k in 32 bits: k = -2^31 wraps to itself instead of overflowing.
int32_t negated(int32_t k) { return static_cast<int32_t>(0u - static_cast<uint32_t>(k)); }

}  // namespace

Compiler::EvalPtr Compiler::evalPlus(const EvalPtr& left, const EvalPtr& right, const ScopePtr&) {
  auto result = std::make_shared<EvalResults>();
  const Operand l(left.get());
  const Operand r(right.get());
  const Kind a = kindOf(l);
  const Kind b = kindOf(r);
  if (a == Kind::var && b == Kind::number) {
    carryCode(*result, left.get());
    const int t = Resources::getRegisterNumber();
    appendEntries(*result, asmCommands->addi(t, l.reg, r.value));
    result->setValue(VarType::eVAR, t);
  } else if (a == Kind::number && b == Kind::var) {
    carryCode(*result, right.get());
    const int t = Resources::getRegisterNumber();
    appendEntries(*result, asmCommands->addi(t, r.reg, l.value));
    result->setValue(VarType::eVAR, t);
  } else if (a == Kind::var && b == Kind::var) {
    carryCode(*result, left.get());
    carryCode(*result, right.get());
    const int t = Resources::getRegisterNumber();
    appendEntries(*result, asmCommands->addi(t, l.reg, Immediate(0)));
    appendEntry(*result, asmCommands->addr(t, r.reg));
    result->setValue(VarType::eVAR, t);
  } else if (a == Kind::number && b == Kind::number) {
    setFolded(*result, l, r, l.value.toDouble() + r.value.toDouble());
  } else if (a == Kind::text && b == Kind::text) {
    result->setValue(VarType::eSTRING, combine(l.subType, r.subType),
                     Value(l.value.toString() + r.value.toString()));
  } else if (a == Kind::wave && b == Kind::wave) {
    return combineWaveforms("add", left, right);
  } else if (a == Kind::wave && b == Kind::number) {
    if (l.isArg()) return left;
    return combineWaveforms("add", left, constWaveform(waveLength(l), r.value.toDouble()));
  } else if (a == Kind::number && b == Kind::wave) {
    if (r.isArg()) return right;
    return combineWaveforms("add", constWaveform(waveLength(r), l.value.toDouble()), right);
  } else {
    errorMessage(ErrorMessages::format(ErrorMessageT::cannotAdd, l.kindName(), r.kindName()), -1);
  }
  return result;
}

Compiler::EvalPtr Compiler::evalMinus(const EvalPtr& left, const EvalPtr& right, const ScopePtr&) {
  auto result = std::make_shared<EvalResults>();
  const Operand l(left.get());
  const Operand r(right.get());
  const Kind a = kindOf(l);
  const Kind b = kindOf(r);
  if (a == Kind::var && b == Kind::number) {
    carryCode(*result, left.get());
    const int t = Resources::getRegisterNumber();
    appendEntries(*result, asmCommands->addi(t, l.reg, Immediate(negated(asmCommands->toInt32(r.value)))));
    result->setValue(VarType::eVAR, t);
  } else if (a == Kind::number && b == Kind::var) {
    carryCode(*result, right.get());
    const int t = Resources::getRegisterNumber();
    appendEntries(*result, asmCommands->addi(t, kZero, l.value));
    appendEntry(*result, asmCommands->subr(t, r.reg));
    result->setValue(VarType::eVAR, t);
  } else if (a == Kind::var && b == Kind::var) {
    carryCode(*result, left.get());
    carryCode(*result, right.get());
    const int t = Resources::getRegisterNumber();
    appendEntries(*result, asmCommands->addi(t, l.reg, Immediate(0)));
    appendEntry(*result, asmCommands->subr(t, r.reg));
    result->setValue(VarType::eVAR, t);
  } else if (a == Kind::number && b == Kind::number) {
    setFolded(*result, l, r, l.value.toDouble() - r.value.toDouble());
  } else if (a == Kind::wave && b == Kind::wave) {
    return combineWaveforms("add", left, scaleWaveform(-1, right));
  } else if (a == Kind::wave && b == Kind::number) {
    if (l.isArg()) return left;
    return combineWaveforms("add", left, constWaveform(waveLength(l), -r.value.toDouble()));
  } else if (a == Kind::number && b == Kind::wave) {
    if (r.isArg()) return right;
    EvalPtr level = constWaveform(waveLength(r), l.value.toDouble());
    return combineWaveforms("add", level, scaleWaveform(-1, right));
  } else {
    errorMessage(ErrorMessages::format(ErrorMessageT::cannotSubtract, l.kindName(), r.kindName()), -1);
  }
  return result;
}

Compiler::EvalPtr Compiler::evalMult(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope) {
  const Operand l(left.get());
  const Operand r(right.get());
  const Kind a = kindOf(l);
  const Kind b = kindOf(r);
  if (a == Kind::var && b == Kind::number) return computeMult(left, right, scope);
  if (a == Kind::number && b == Kind::var) return computeMult(right, left, scope);
  auto result = std::make_shared<EvalResults>();
  if (a == Kind::number && b == Kind::number) {
    setFolded(*result, l, r, l.value.toDouble() * r.value.toDouble());
  } else if (a == Kind::wave && b == Kind::wave) {
    return combineWaveforms("multiply", left, right);
  } else if (a == Kind::number && b == Kind::wave) {
    return scaleWaveform(left, right);
  } else if (a == Kind::wave && b == Kind::number) {
    return scaleWaveform(right, left);
  } else {
    errorMessage(ErrorMessages::format(ErrorMessageT::cannotMultiply, l.kindName(), r.kindName()), -1);
  }
  return result;
}

// A var times a natural number n: from the highest set bit of n down, a
// shift left for each lower bit and an add of the var for each set one.
// Values from 2^31 up to 2^32 - 1 arrive as their bit pattern.
Compiler::EvalPtr Compiler::computeMult(const EvalPtr& var, const EvalPtr& factor, const ScopePtr&) {
  auto result = std::make_shared<EvalResults>();
  const Operand v(var.get());
  const Operand c(factor.get());
  const double d = c.value.toDouble();
  if (d != std::floor(d) || d < 0) {
    errorMessage(errMsg[ErrorMessageT::varMultipliedByNonNatural], -1);
    return result;
  }
  if (v.isArg() || c.isArg()) return var;
  const auto n = static_cast<uint32_t>(c.value.toInt());
  const int t = Resources::getRegisterNumber();
  carryCode(*result, var.get());
  result->setValue(VarType::eVAR, t);
  if (n == 0) {
    appendEntry(*result, asmCommands->asmZero(t));
    return result;
  }
  int bit = 31;
  while ((n >> bit & 1u) == 0) --bit;
  appendEntries(*result, asmCommands->addi(t, v.reg, Immediate(0)));
  for (--bit; bit >= 0; --bit) {
    appendEntry(*result, asmCommands->ssl(t));
    if (n >> bit & 1u) appendEntry(*result, asmCommands->addr(t, v.reg));
  }
  return result;
}

// While a function is checked at its definition, a parameter (sub-type arg)
// holds no real value: a division or remainder with one computes nothing,
// so that a const parameter of 0 raises no division by zero.
Compiler::EvalPtr Compiler::evalDiv(const EvalPtr& left, const EvalPtr& right) {
  auto result = std::make_shared<EvalResults>();
  const Operand l(left.get());
  const Operand r(right.get());
  const Kind a = kindOf(l);
  const Kind b = kindOf(r);
  if (a == Kind::var || b == Kind::var) {
    errorMessage(errMsg[ErrorMessageT::varDivisionUnsupported], -1);
  } else if (a == Kind::number && b == Kind::number) {
    if (l.isArg() || r.isArg()) {
      result->setValue(combine(l.type, r.type), VarSubType::eARG, Value(0.0));
    } else if (r.value.toDouble() == 0.0) {
      errorMessage(errMsg[ErrorMessageT::divisionByZero], -1);
    } else {
      setFolded(*result, l, r, l.value.toDouble() / r.value.toDouble());
    }
  } else if (a == Kind::number && b == Kind::wave) {
    errorMessage(errMsg[ErrorMessageT::constDividedByWave], -1);
  } else if (a == Kind::wave && b == Kind::number) {
    if (l.isArg() || r.isArg()) return left;
    if (r.value.toDouble() == 0.0) {
      errorMessage(errMsg[ErrorMessageT::divisionByZero], -1);
      return result;
    }
    auto factor = std::make_shared<EvalResults>();
    factor->setValue(1.0 / r.value.toDouble());
    return scaleWaveform(factor, left);
  } else {
    errorMessage(ErrorMessages::format(ErrorMessageT::cannotDivide, l.kindName(), r.kindName()), -1);
  }
  return result;
}

// The remainder of the truncated quotient, with the sign of the left
// operand; a zero divisor gives NaN.
Compiler::EvalPtr Compiler::evalMod(const EvalPtr& left, const EvalPtr& right) {
  auto result = std::make_shared<EvalResults>();
  const Operand l(left.get());
  const Operand r(right.get());
  if (!l.isNumber() || !r.isNumber()) {
    errorMessage(ErrorMessages::format(ErrorMessageT::cannotModulo, l.kindName(), r.kindName()), -1);
  } else if (l.isArg() || r.isArg()) {
    result->setValue(combine(l.type, r.type), VarSubType::eARG, Value(0.0));
  } else {
    setFolded(*result, l, r, std::fmod(l.value.toDouble(), r.value.toDouble()));
  }
  return result;
}

// The operand's own result is returned, its value negated.
Compiler::EvalPtr Compiler::evalNeg(const ExprPtr& node, const ScopePtr& scope) {
  EvalPtr operand = evaluate(node->child(0), scope);
  if (!operand) {
    errorMessage(ErrorMessages::format(ErrorMessageT::onlyConstOrVarNegated, "none"), -1);
    return std::make_shared<EvalResults>();
  }
  const Operand o(operand.get());
  if (o.is(VarType::eVAR)) {
    const int t = Resources::getRegisterNumber();
    appendEntry(*operand, asmCommands->asmZero(t));
    appendEntry(*operand, asmCommands->subr(t, o.reg));
    operand->setValue(VarType::eVAR, t);
  } else if (o.isNumber()) {
    operand->setValue(-o.value.toDouble());
  } else if (o.is(VarType::eWAVE)) {
    return scaleWaveform(-1, operand);
  } else {
    errorMessage(ErrorMessages::format(ErrorMessageT::onlyConstOrVarNegated, o.kindName()), -1);
  }
  return operand;
}

Compiler::EvalPtr Compiler::evalPos(const ExprPtr& node, const ScopePtr& scope) {
  return evaluate(node->child(0), scope);
}

}  // namespace vexor
