// The shifts << and >>. A count n shifts by |n| mod 32 positions, in the
// operator's direction when n is not negative and the other way when it
// is; a right shift copies the sign. The core shifts one position per
// instruction, so a run-time count becomes a loop.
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

// |n| mod 32, taken in 32 bits: n = -2^31 has no positive counterpart.
int shiftDistance(int32_t n) {
  const auto bits = static_cast<uint32_t>(n);
  return static_cast<int>((n < 0 ? 0u - bits : bits) & 31u);
}

}  // namespace

int32_t Compiler::shifted(int32_t value, int32_t count, bool toRight) {
  const int s = shiftDistance(count);
  if ((count < 0) == toRight) return static_cast<int32_t>(static_cast<uint32_t>(value) << s);
  return value >> s;  // arithmetic
}

Compiler::EvalPtr Compiler::evalShift(const EvalPtr& value, const EvalPtr& count, const ScopePtr&,
                                      bool toRight) {
  auto result = EvalResults::make();
  const Operand v(value.get());
  const Operand c(count.get());
  if (v.isNumber() && c.isNumber()) {
    foldNumbers(*result, toRight ? EOperator::eRSHIFT : EOperator::eLSHIFT, v, c);
    return result;
  }
  if (!v.is(VarType::eVAR) && !c.is(VarType::eVAR)) return refuseShift(result, v, c);
  carryCode(*result, value.get());
  if (c.is(VarType::eVAR)) carryCode(*result, count.get());
  const int n = Resources::getRegisterNumber();
  result->setValue(VarType::eVAR, combine(v.subType, c.subType), Value(), n);
  AsmRegister source = v.reg;
  if (v.isNumber()) {
    source = Resources::getRegisterNumber();
    asmCommands->addi(result->asmList, source, kZero, v.value);
  } else if (!v.is(VarType::eVAR)) {
    return refuseShift(result, v, c);
  }
  if (c.isNumber()) {
    shiftByConstant(*result, n, source, c.value.toInt(), toRight);
  } else if (c.is(VarType::eVAR)) {
    shiftByRegister(*result, n, source, c.reg, toRight);
  } else {
    return refuseShift(result, v, c);
  }
  return result;
}

// A copy, then one single-position shift per position.
void Compiler::shiftByConstant(EvalResults& result, AsmRegister n, AsmRegister source, int32_t count,
                               bool toRight) {
  asmCommands->addi(result.asmList, n, source, Immediate(0));
  const bool right = (count < 0) != toRight;
  for (int i = shiftDistance(count); i > 0; --i) {
    appendEntry(result, right ? asmCommands->ssr(n) : asmCommands->ssl(n));
  }
}

// A positive count C runs the loop at "loop" C mod 32 times in the
// operator's direction, a negative one the loop at "iloop" (-C) mod 32
// times the other way; a count of zero mod 32 leaves the copy.
void Compiler::shiftByRegister(EvalResults& result, AsmRegister n, AsmRegister source, AsmRegister count,
                               bool toRight) {
  const std::string positive = Resources::newLabel("shift");
  const std::string end = Resources::newLabel("end");
  const AsmRegister k = Resources::getRegisterNumber();
  const auto shift = [&](bool right) { return right ? asmCommands->ssr(n) : asmCommands->ssl(n); };
  asmCommands->addi(result.asmList, n, source, Immediate(0));
  appendEntry(result, asmCommands->brgz(count, positive));
  appendEntry(result, asmCommands->brz(count, end));
  appendEntry(result, asmCommands->asmZero(k));
  appendEntry(result, asmCommands->subr(k, count));
  appendEntries(result, asmCommands->andi(k, k, Immediate(31)));
  appendEntry(result, asmCommands->brz(k, end));
  const std::string inverseLoop = Resources::newLabel("iloop");
  appendEntry(result, asmCommands->asmLabel(inverseLoop));
  appendEntry(result, shift(!toRight));
  asmCommands->addi(result.asmList, k, k, Immediate(-1));
  appendEntry(result, asmCommands->brgz(k, inverseLoop));
  appendEntry(result, asmCommands->brz(kZero, end));
  appendEntry(result, asmCommands->asmLabel(positive));
  appendEntries(result, asmCommands->andi(k, count, Immediate(31)));
  appendEntry(result, asmCommands->brz(k, end));
  const std::string loop = Resources::newLabel("loop");
  appendEntry(result, asmCommands->asmLabel(loop));
  appendEntry(result, shift(toRight));
  asmCommands->addi(result.asmList, k, k, Immediate(-1));
  appendEntry(result, asmCommands->brgz(k, loop));
  appendEntry(result, asmCommands->asmLabel(end));
}

Compiler::EvalPtr Compiler::refuseShift(const EvalPtr& result, const Operand& value, const Operand& count) {
  errorMessage(ErrorMessages::format(ErrorMessageT::cannotShift, value.kindName(), count.kindName()), -1);
  return result;
}

}  // namespace vexor
