#include "codegen/RegisterForms.h"

#include "eval/EvalResults.h"
#include "eval/Resources.h"

namespace vexor {

namespace {

// The number as a 32-bit immediate. A number already within 32 bits is
// truncated here as the general conversion would (toward zero), without its
// calls; the general conversion keeps texts, unset values and the ranges
// that it reports or wraps.
int32_t wordOf(const AsmCommands& commands, const Value& number) {
  if (!number.isString() && !number.isUnset()) {
    const double d = number.toDouble();
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
  }
  return commands.toInt32(number);
}

}  // namespace

// addi takes the integer as it is; the logic forms go through the general
// immediate, which builds their constants.
void RegisterForms::applyImmediate(AsmList& into, const AsmCommands& commands, AsmRegister d, AsmRegister s,
                                   int32_t k) const {
  if (immediate == Assembler::ADDI) {
    commands.addi(into, d, s, k);
  } else {
    commands.alui(into, immediate, d, s, Immediate(k));
  }
}

int RegisterForms::emit(EvalResults& result, const AsmCommands& commands, const OperandPair& pair) const {
  const AsmRegister zero(0);
  const int t = Resources::getRegisterNumber();
  if (pair.is(OperandPair::Kind::var, OperandPair::Kind::var)) {
    commands.addi(result.asmList, t, pair.left.reg, 0);
    appendEntry(result, (commands.*registers)(t, pair.right.reg));
    return t;
  }
  const bool varFirst = pair.leftKind == OperandPair::Kind::var;
  const Operand& var = varFirst ? pair.left : pair.right;
  const Value& number = varFirst ? pair.right.value : pair.left.value;
  const bool scratch = varFirst && unsignedInScratch && number.toDouble() > 2147483647.0 &&
                       number.toDouble() < 4294967295.0;
  const int32_t k = wordOf(commands, number);
  const ImmediateOf immediateOf = varFirst ? varNumber : numberVar;
  if (scratch) {
    commands.addi(result.asmList, t, var.reg, 0);
    const int m = Resources::getRegisterNumber();
    applyImmediate(result.asmList, commands, m, zero, k);
    appendEntry(result, (commands.*registers)(t, m));
  } else if (immediateOf != nullptr) {
    applyImmediate(result.asmList, commands, t, var.reg, immediateOf(k));
  } else {
    applyImmediate(result.asmList, commands, t, zero, k);
    appendEntry(result, (commands.*registers)(t, var.reg));
  }
  return t;
}

}  // namespace vexor
