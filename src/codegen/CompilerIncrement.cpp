// Increment and decrement. The parser hands the postfix form x++ its
// variable as the left operand and the prefix form ++x as the right one; a
// var steps its register, a cvar its scope entry.
#include "codegen/Compiler.h"

#include "codegen/Operand.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"

namespace vexor {

// The postfix forms yield the old value (a var's in a fresh register), the
// prefix forms the new one. A cvar the scope refuses to change is reported
// under the operator's own message, with the variable's name.
Compiler::EvalPtr Compiler::evalStep(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope,
                                     int step) {
  auto result = EvalResults::make();
  const Operand postfix(left.get());
  const Operand prefix(right.get());
  if (postfix.is(VarType::eVAR)) {
    carryCode(*result, left.get());
    const int t = Resources::getRegisterNumber();
    asmCommands->addi(result->asmList, t, postfix.reg, 0);
    asmCommands->addi(result->asmList, postfix.reg, postfix.reg, step);
    result->setValue(VarType::eVAR, t);
  } else if (prefix.is(VarType::eVAR)) {
    carryCode(*result, right.get());
    asmCommands->addi(result->asmList, prefix.reg, prefix.reg, step);
    result->setValue(VarType::eVAR, prefix.reg);
  } else if (postfix.is(VarType::eCVAR)) {
    const double old = postfix.value.toDouble();
    result->setValue(VarType::eCVAR, Value(old));
    stepCvar(*left, old + step, scope, step);
  } else if (prefix.is(VarType::eCVAR)) {
    const double next = prefix.value.toDouble() + step;
    stepCvar(*right, next, scope, step);
    result->setValue(VarType::eCVAR, Value(next));
  } else {
    refuseStep(postfix.single && postfix.type != VarType::eNOTYPE ? left : right, step);
  }
  return result;
}

void Compiler::stepCvar(const EvalResults& operand, double value, const ScopePtr& scope, int step) {
  try {
    scope->updateCvar(operand.text, value, VarSubType::eNONE);
  } catch (const ResourcesException&) {
    errorMessage(ErrorMessages::format(step > 0 ? ErrorMessageT::cannotIncrement : ErrorMessageT::cannotDecrement,
                                       "cvar", operand.text),
                 -1);
  }
}

// Only an operand of a real kind is worth a message.
void Compiler::refuseStep(const EvalPtr& operand, int step) {
  const Operand o(operand.get());
  if (!o.single || o.type == VarType::eNOTYPE) return;
  errorMessage(ErrorMessages::format(step > 0 ? ErrorMessageT::cannotIncrement : ErrorMessageT::cannotDecrement,
                                     o.kindName(), operand->text),
               -1);
}

}  // namespace vexor
