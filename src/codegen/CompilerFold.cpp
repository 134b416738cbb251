// Constant folding: two compile-time numbers under a binary operator become
// the operator's value at compile time. Arithmetic folds into a double,
// bitwise operators and shifts into an integer (each of the operands'
// combined kinds), comparisons into a boolean 1 or 0.
#include "codegen/Compiler.h"

#include "codegen/OperandPair.h"
#include "eval/CompilerException.h"
#include "eval/EvalResults.h"
#include "foundation/ErrorMessages.h"
#include "frontend/Expression.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace vexor {

namespace {

Value truth(bool b) { return Value(int32_t{b ? 1 : 0}); }

// Comparisons, bitwise operators and shifts fold to integers while literals
// and variables hold doubles: numbers of different kinds compare as
// doubles, within the tolerance that doubles compare with.
bool equalNumbers(const Value& a, const Value& b) {
  const bool numbers = a.type() != Value::STRING && b.type() != Value::STRING && !a.isUnset() &&
                       !b.isUnset();
  if (a.type() == b.type() || !numbers) return a == b;
  return std::fabs(a.toDouble() - b.toDouble()) < std::numeric_limits<double>::epsilon();
}

}  // namespace

// While a function is checked at its definition, a parameter (sub-type arg)
// holds no real value: a division or remainder with one computes nothing,
// so that a const parameter of 0 raises no division by zero. A folded
// equality is always a cvar; > and < keep the left operand's kind.
void Compiler::foldNumbers(EvalResults& result, EOperator op, const Operand& l, const Operand& r) {
  const VarSubType subType = combine(l.subType, r.subType);
  const auto real = [&](double value) { result.setValue(combine(l.type, r.type), subType, Value(value)); };
  const bool quotient = op == EOperator::eDIV || op == EOperator::eMOD;
  if (quotient && (l.isArg() || r.isArg())) {
    result.setValue(combine(l.type, r.type), VarSubType::eARG, Value(0.0));
    return;
  }
  switch (op) {
    case EOperator::eADD: return real(l.value.toDouble() + r.value.toDouble());
    case EOperator::eSUB: return real(l.value.toDouble() - r.value.toDouble());
    case EOperator::eMUL: return real(l.value.toDouble() * r.value.toDouble());
    case EOperator::eDIV:
      if (r.value.toDouble() == 0.0) return errorMessage(errMsg[ErrorMessageT::divisionByZero], -1);
      return real(l.value.toDouble() / r.value.toDouble());
    // The remainder of the truncated quotient, with the sign of the left
    // operand; a zero divisor gives NaN.
    case EOperator::eMOD: return real(std::fmod(l.value.toDouble(), r.value.toDouble()));
    case EOperator::eBITAND:
    case EOperator::eBITOR: return foldBitwise(result, op == EOperator::eBITAND, l, r);
    case EOperator::eRSHIFT:
    case EOperator::eLSHIFT: {
      // The count is read first: with both out of range, its overflow is
      // the one reported.
      const int32_t count = r.value.toInt();
      const int32_t value = l.value.toInt();
      const bool toRight = op == EOperator::eRSHIFT;
      return result.setValue(combine(l.type, r.type), subType, Value(shifted(value, count, toRight)));
    }
    case EOperator::eGT:
      return result.setValue(l.type, VarSubType::eBOOL, truth(l.value.toDouble() > r.value.toDouble()));
    case EOperator::eLT:
      return result.setValue(l.type, VarSubType::eBOOL, truth(l.value.toDouble() < r.value.toDouble()));
    case EOperator::eEQ:
      return result.setValue(VarType::eCVAR, VarSubType::eBOOL, truth(equalNumbers(l.value, r.value)));
    default:
      throw CompilerException("Internal compiler error: operator " + std::to_string(static_cast<int>(op)) +
                              " does not fold.");
  }
}

// The result is `into` when given (a comparison's, which holds both
// operands' code already), else a fresh one.
Compiler::EvalPtr Compiler::foldOrRefuse(EOperator op, const OperandPair& pair, ErrorMessageT refusal,
                                         EvalPtr into) {
  EvalPtr result = into ? std::move(into) : EvalResults::make();
  if (pair.is(OperandPair::Kind::number, OperandPair::Kind::number)) {
    foldNumbers(*result, op, pair.left, pair.right);
  } else {
    errorMessage(ErrorMessages::format(refusal, pair.left.kindName(), pair.right.kindName()), -1);
  }
  return result;
}

// Negative operands are reported, and folded all the same.
void Compiler::foldBitwise(EvalResults& result, bool isAnd, const Operand& l, const Operand& r) {
  const int32_t a = l.value.toInt();
  const int32_t b = r.value.toInt();
  if (a < 0 || b < 0) errorMessage(ErrorMessages::format(ErrorMessageT::bitwiseOnNegativeOperands, a, b), -1);
  result.setValue(combine(l.type, r.type), combine(l.subType, r.subType), Value(isAnd ? a & b : a | b));
}

}  // namespace vexor
