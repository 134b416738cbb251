#include "codegen/RegisterForms.h"

#include "eval/EvalResults.h"
#include "eval/Resources.h"

namespace vexor {

int RegisterForms::emit(EvalResults& result, const AsmCommands& commands, const OperandPair& pair) const {
  const AsmRegister zero(0);
  const int t = Resources::getRegisterNumber();
  if (pair.is(OperandPair::Kind::var, OperandPair::Kind::var)) {
    appendEntries(result, commands.addi(t, pair.left.reg, Immediate(0)));
    appendEntry(result, (commands.*registers)(t, pair.right.reg));
    return t;
  }
  const bool varFirst = pair.leftKind == OperandPair::Kind::var;
  const Operand& var = varFirst ? pair.left : pair.right;
  const Value& number = varFirst ? pair.right.value : pair.left.value;
  const bool scratch = varFirst && unsignedInScratch && number.toDouble() > 2147483647.0 &&
                       number.toDouble() < 4294967295.0;
  const int32_t k = commands.toInt32(number);
  const ImmediateOf immediateOf = varFirst ? varNumber : numberVar;
  if (scratch) {
    appendEntries(result, commands.addi(t, var.reg, Immediate(0)));
    const int m = Resources::getRegisterNumber();
    appendEntries(result, (commands.*immediate)(m, zero, Immediate(k)));
    appendEntry(result, (commands.*registers)(t, m));
  } else if (immediateOf != nullptr) {
    appendEntries(result, (commands.*immediate)(t, var.reg, Immediate(immediateOf(k))));
  } else {
    appendEntries(result, (commands.*immediate)(t, zero, Immediate(k)));
    appendEntry(result, (commands.*registers)(t, var.reg));
  }
  return t;
}

}  // namespace vexor
