// The relational operators >, < and == (the dispatch derives <=, >= and !=
// by inverting them). Two compile-time numbers fold; with a var the
// difference goes into a register t and a branch on it leaves 1 or 0 in a
// register b.
#include "codegen/Compiler.h"

#include "codegen/Operand.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"

#include <cmath>
#include <limits>

namespace vexor {

namespace {

const AsmRegister kZero(0);

enum class Pair { varConst, constVar, varVar, fold, refused };

Pair classify(const Operand& left, const Operand& right) {
  const bool leftVar = left.is(VarType::eVAR);
  const bool rightVar = right.is(VarType::eVAR);
  if (leftVar && right.isNumber()) return Pair::varConst;
  if (left.isNumber() && rightVar) return Pair::constVar;
  if (leftVar && rightVar) return Pair::varVar;
  if (left.isNumber() && right.isNumber()) return Pair::fold;
  return Pair::refused;
}

// In 32 bits, as the register computes: -k and 1 - k of k = -2^31 wrap
// instead of overflowing.
int32_t negated(int32_t k) { return static_cast<int32_t>(0u - static_cast<uint32_t>(k)); }
int32_t oneMinus(int32_t k) { return static_cast<int32_t>(1u - static_cast<uint32_t>(k)); }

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

// b = `first` when the branch on t is taken, else the other truth value.
// The label is named after `first`: "true" or "false".
int branchToBoolean(EvalResults& result, const AsmCommands& commands, AsmRegister t, bool onZero,
                    bool first) {
  const int b = Resources::getRegisterNumber();
  const std::string label = Resources::newLabel(first ? "true" : "false");
  appendEntry(result, first ? commands.asmOne(b) : commands.asmZero(b));
  appendEntry(result, onZero ? commands.brz(t, label) : commands.brgz(t, label));
  appendEntry(result, first ? commands.asmZero(b) : commands.asmOne(b));
  appendEntry(result, commands.asmLabel(label));
  return b;
}

// Both operands' code, in order: the frame of every comparison.
std::shared_ptr<EvalResults> comparisonFrame(EvalResults* left, EvalResults* right) {
  auto result = std::make_shared<EvalResults>();
  carryCode(*result, left);
  carryCode(*result, right);
  return result;
}

}  // namespace

Compiler::EvalPtr Compiler::evalGreater(const EvalPtr& left, const EvalPtr& right, const ScopePtr&) {
  auto result = comparisonFrame(left.get(), right.get());
  const Operand l(left.get());
  const Operand r(right.get());
  const Pair pair = classify(l, r);
  if (pair == Pair::fold) {
    result->setValue(l.type, VarSubType::eBOOL, truth(l.value.toDouble() > r.value.toDouble()));
    return result;
  }
  if (pair == Pair::refused) return refuseComparison(result, l, r);
  const int t = Resources::getRegisterNumber();
  bool first = true;  // b = 1 when t > 0
  if (pair == Pair::varConst) {
    appendEntries(*result, asmCommands->addi(t, l.reg, Immediate(negated(asmCommands->toInt32(r.value)))));
  } else if (pair == Pair::constVar) {
    // r - k + 1 > 0 means k <= r: then b stays 0.
    appendEntries(*result, asmCommands->addi(t, r.reg, Immediate(oneMinus(asmCommands->toInt32(l.value)))));
    first = false;
  } else {
    appendEntries(*result, asmCommands->addi(t, l.reg, Immediate(0)));
    appendEntry(*result, asmCommands->subr(t, r.reg));
  }
  const int b = branchToBoolean(*result, *asmCommands, t, false, first);
  result->setValue(VarType::eVAR, VarSubType::eBOOL, Value(), b);
  return result;
}

Compiler::EvalPtr Compiler::evalLower(const EvalPtr& left, const EvalPtr& right, const ScopePtr&) {
  auto result = comparisonFrame(left.get(), right.get());
  const Operand l(left.get());
  const Operand r(right.get());
  const Pair pair = classify(l, r);
  if (pair == Pair::fold) {
    result->setValue(l.type, VarSubType::eBOOL, truth(l.value.toDouble() < r.value.toDouble()));
    return result;
  }
  if (pair == Pair::refused) return refuseComparison(result, l, r);
  const int t = Resources::getRegisterNumber();
  bool first = true;  // b = 1 when t > 0
  if (pair == Pair::varConst) {
    // l - k + 1 > 0 means l >= k: then b stays 0.
    appendEntries(*result, asmCommands->addi(t, l.reg, Immediate(oneMinus(asmCommands->toInt32(r.value)))));
    first = false;
  } else if (pair == Pair::constVar) {
    appendEntries(*result, asmCommands->addi(t, r.reg, Immediate(negated(asmCommands->toInt32(l.value)))));
  } else {
    appendEntries(*result, asmCommands->addi(t, r.reg, Immediate(0)));
    appendEntry(*result, asmCommands->subr(t, l.reg));
  }
  const int b = branchToBoolean(*result, *asmCommands, t, false, first);
  result->setValue(VarType::eVAR, VarSubType::eBOOL, Value(), b);
  return result;
}

// A folded equality is always a cvar. A constant on the right that fits an
// unsigned but not a signed word is loaded whole into a register of its
// own, so the difference is taken on the full bit pattern.
Compiler::EvalPtr Compiler::evalEqual(const EvalPtr& left, const EvalPtr& right, const ScopePtr&) {
  auto result = comparisonFrame(left.get(), right.get());
  const Operand l(left.get());
  const Operand r(right.get());
  const Pair pair = classify(l, r);
  if (pair == Pair::fold) {
    result->setValue(VarType::eCVAR, VarSubType::eBOOL, truth(equalNumbers(l.value, r.value)));
    return result;
  }
  if (pair == Pair::refused) return refuseComparison(result, l, r);
  const int t = Resources::getRegisterNumber();
  if (pair == Pair::varConst) {
    const double x = r.value.toDouble();
    const int32_t k = asmCommands->toInt32(r.value);
    if (x > 2147483647.0 && x < 4294967295.0) {
      appendEntries(*result, asmCommands->addi(t, l.reg, Immediate(0)));
      const int m = Resources::getRegisterNumber();
      appendEntries(*result, asmCommands->addi(m, kZero, Immediate(k)));
      appendEntry(*result, asmCommands->subr(t, m));
    } else {
      appendEntries(*result, asmCommands->addi(t, l.reg, Immediate(negated(k))));
    }
  } else if (pair == Pair::constVar) {
    appendEntries(*result, asmCommands->addi(t, r.reg, Immediate(negated(asmCommands->toInt32(l.value)))));
  } else {
    appendEntries(*result, asmCommands->addi(t, l.reg, Immediate(0)));
    appendEntry(*result, asmCommands->subr(t, r.reg));
  }
  const int b = branchToBoolean(*result, *asmCommands, t, true, true);
  result->setValue(VarType::eVAR, VarSubType::eBOOL, Value(), b);
  return result;
}

// Strings and waves are never compared; the result keeps the operands' code.
Compiler::EvalPtr Compiler::refuseComparison(const EvalPtr& result, const Operand& left,
                                             const Operand& right) {
  errorMessage(ErrorMessages::format(ErrorMessageT::cannotCompare, left.kindName(), right.kindName()), -1);
  return result;
}

}  // namespace vexor
