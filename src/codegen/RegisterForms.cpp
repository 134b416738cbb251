#include "codegen/RegisterForms.h"

#include "eval/EvalResults.h"
#include "eval/Resources.h"

namespace vexor {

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
  const int32_t k = commands.toInt32(number);
  const ImmediateOf immediateOf = varFirst ? varNumber : numberVar;
  if (scratch) {
    commands.addi(result.asmList, t, var.reg, 0);
    const int m = Resources::getRegisterNumber();
    commands.alui(result.asmList, immediate, m, zero, Immediate(k));
    appendEntry(result, (commands.*registers)(t, m));
  } else if (immediateOf != nullptr) {
    commands.alui(result.asmList, immediate, t, var.reg, Immediate(immediateOf(k)));
  } else {
    commands.alui(result.asmList, immediate, t, zero, Immediate(k));
    appendEntry(result, (commands.*registers)(t, var.reg));
  }
  return t;
}

}  // namespace vexor
