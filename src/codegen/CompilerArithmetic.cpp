// The arithmetic operators + - * / % and the unary minus and plus. Two
// compile-time numbers fold (foldNumbers); a var leads to register code
// (there is no multiply instruction: a var times a natural number becomes
// shifts and adds); strings join; waves go to the waveform functions.
#include "codegen/Compiler.h"

#include "codegen/OperandPair.h"
#include "codegen/RegisterForms.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "frontend/Expression.h"

#include <cmath>
#include <string>

namespace vexor {

namespace {

using Kind = OperandPair::Kind;

// The longest text that joining two compile-time strings may make: a string
// doubled in a loop would otherwise fill the memory in a few dozen steps. A
// text prints as a message or names a wave or a file, all far shorter.
constexpr std::uint64_t maxStringLength = std::uint64_t{1} << 20;

// Wave and wave, wave and number, number and wave.
bool isWaveArithmetic(const OperandPair& pair) {
  return pair.is(Kind::wave, Kind::wave) || pair.is(Kind::wave, Kind::number) ||
         pair.is(Kind::number, Kind::wave);
}

// A negated constant's text states the sign, so that a call's description
// (a wave's generating call) reads as written: "-1", and "-(0 - 1)" where
// the operand is itself an operation.
void negateText(std::string& text) {
  if (text.find(' ') == std::string::npos) {
    text.insert(0, "-");
  } else {
    text.insert(0, "-(").push_back(')');
  }
}

}  // namespace

Compiler::EvalPtr Compiler::evalPlus(const EvalPtr& left, const EvalPtr& right, const ScopePtr&) {
  const OperandPair pair(left.get(), right.get());
  if (pair.inRegister()) return computeInRegister(kAddForms, pair, left, right);
  if (isWaveArithmetic(pair)) return addWaves(pair, left, right, false);
  if (!pair.is(Kind::text, Kind::text)) return foldOrRefuse(EOperator::eADD, pair, ErrorMessageT::cannotAdd);
  const std::uint64_t length = pair.left.value.textLength() + pair.right.value.textLength();
  if (length > maxStringLength) {
    errorMessage("joining two strings would make a text of " + std::to_string(length) +
                     " characters, more than the limit of " + std::to_string(maxStringLength),
                 -1);
    return EvalResults::make();
  }
  auto result = EvalResults::make();
  std::size_t copied = 0;
  result->setValue(VarType::eSTRING, combine(pair.left.subType, pair.right.subType),
                   Value::joined(pair.left.value, pair.right.value, &copied));
  budget.chargeCopy(copied);
  return result;
}

Compiler::EvalPtr Compiler::evalMinus(const EvalPtr& left, const EvalPtr& right, const ScopePtr&) {
  const OperandPair pair(left.get(), right.get());
  if (pair.inRegister()) return computeInRegister(kSubtractForms, pair, left, right);
  if (isWaveArithmetic(pair)) return addWaves(pair, left, right, true);
  return foldOrRefuse(EOperator::eSUB, pair, ErrorMessageT::cannotSubtract);
}

// Only a var's code is carried: the code of a compile-time number beside it
// is dropped.
Compiler::EvalPtr Compiler::computeInRegister(const RegisterForms& forms, const OperandPair& pair,
                                              const EvalPtr& left, const EvalPtr& right, VarSubType subType) {
  const bool leftVar = pair.leftKind == OperandPair::Kind::var;
  const bool rightVar = pair.rightKind == OperandPair::Kind::var;
  // The first operand whose code is kept can hold the result.
  EvalPtr result = takeOverOrMake(leftVar ? left : right);
  if (leftVar && result != left) carryCode(*result, left.get());
  if (rightVar && result != right) carryCode(*result, right.get());
  result->setValue(VarType::eVAR, subType, Value(), forms.emit(*result, *asmCommands, pair));
  return result;
}

// The sum of two waves, or of a wave and a level as long as the wave; with
// `negateRight` the difference (the right operand negated). A parameter
// wave beside a number passes through while its function is checked.
Compiler::EvalPtr Compiler::addWaves(const OperandPair& pair, const EvalPtr& left, const EvalPtr& right,
                                     bool negateRight) {
  if (pair.is(Kind::wave, Kind::number)) {
    if (pair.left.isArg()) return left;
    const double level = pair.right.value.toDouble();
    return combineWaveforms("add", left, constWaveform(waveLength(pair.left), negateRight ? -level : level));
  }
  EvalPtr first = left;
  if (pair.is(Kind::number, Kind::wave)) {
    if (pair.right.isArg()) return right;
    first = constWaveform(waveLength(pair.right), pair.left.value.toDouble());
  }
  return combineWaveforms("add", first, negateRight ? scaleWaveform(-1, right) : right);
}

Compiler::EvalPtr Compiler::evalMult(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope) {
  const OperandPair pair(left.get(), right.get());
  if (pair.is(Kind::var, Kind::number)) return computeMult(left, right, scope);
  if (pair.is(Kind::number, Kind::var)) return computeMult(right, left, scope);
  if (pair.is(Kind::wave, Kind::wave)) return combineWaveforms("multiply", left, right);
  if (pair.is(Kind::number, Kind::wave)) return scaleWaveform(left, right);
  if (pair.is(Kind::wave, Kind::number)) return scaleWaveform(right, left);
  return foldOrRefuse(EOperator::eMUL, pair, ErrorMessageT::cannotMultiply);
}

// A var times a natural number n: from the highest set bit of n down, a
// shift left for each lower bit and an add of the var for each set one.
// Values from 2^31 up to 2^32 - 1 arrive as their bit pattern.
Compiler::EvalPtr Compiler::computeMult(const EvalPtr& var, const EvalPtr& factor, const ScopePtr&) {
  auto result = EvalResults::make();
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
  asmCommands->addi(result->asmList, t, v.reg, 0);
  for (--bit; bit >= 0; --bit) {
    appendEntry(*result, asmCommands->ssl(t));
    if (n >> bit & 1u) appendEntry(*result, asmCommands->addr(t, v.reg));
  }
  return result;
}

// A var cannot be divided; a wave is divided by a number as scaled by its
// inverse.
Compiler::EvalPtr Compiler::evalDiv(const EvalPtr& left, const EvalPtr& right) {
  const OperandPair pair(left.get(), right.get());
  const Operand& l = pair.left;
  const Operand& r = pair.right;
  if (pair.leftKind == Kind::var || pair.rightKind == Kind::var) {
    errorMessage(errMsg[ErrorMessageT::varDivisionUnsupported], -1);
  } else if (pair.is(Kind::number, Kind::wave)) {
    errorMessage(errMsg[ErrorMessageT::constDividedByWave], -1);
  } else if (!pair.is(Kind::wave, Kind::number)) {
    return foldOrRefuse(EOperator::eDIV, pair, ErrorMessageT::cannotDivide);
  } else if (l.isArg() || r.isArg()) {
    return left;
  } else if (r.value.toDouble() == 0.0) {
    errorMessage(errMsg[ErrorMessageT::divisionByZero], -1);
  } else {
    auto factor = EvalResults::make();
    factor->setValue(1.0 / r.value.toDouble());
    return scaleWaveform(factor, left);
  }
  return EvalResults::make();
}

Compiler::EvalPtr Compiler::evalMod(const EvalPtr& left, const EvalPtr& right) {
  return foldOrRefuse(EOperator::eMOD, OperandPair(left.get(), right.get()), ErrorMessageT::cannotModulo);
}

// The operand's own result is returned, its value negated.
Compiler::EvalPtr Compiler::evalNeg(const ExprPtr& node, const ScopePtr& scope) {
  EvalPtr operand = evaluate(node->child(0), scope);
  if (!operand) {
    errorMessage(ErrorMessages::format(ErrorMessageT::onlyConstOrVarNegated, "none"), -1);
    return EvalResults::make();
  }
  const Operand o(operand.get());
  if (o.is(VarType::eVAR)) {
    const int t = Resources::getRegisterNumber();
    appendEntry(*operand, asmCommands->asmZero(t));
    appendEntry(*operand, asmCommands->subr(t, o.reg));
    operand->setValue(VarType::eVAR, t);
  } else if (o.isNumber()) {
    operand->setValue(-o.value.toDouble());
    negateText(operand->text);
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
