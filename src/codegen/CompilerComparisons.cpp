// The relational operators >, < and == (the dispatch derives <=, >= and !=
// by inverting them). Two compile-time numbers fold (foldNumbers); with a var
// the difference goes into a register t and a branch on it leaves 1 or 0 in
// a register b.
#include "codegen/Compiler.h"

#include "codegen/OperandPair.h"
#include "codegen/RegisterForms.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "frontend/Expression.h"

#include <utility>

namespace vexor {

namespace {

// b = `first` when the branch on t is taken, else the other truth value.
// The label is named after `first`: "true" or "false".
int branchToBoolean(EvalResults& result, const AsmCommands& commands, AsmRegister t, bool onZero,
                    bool first) {
  const int b = Resources::getRegisterNumber();
  const std::string label = Resources::newLabel(first ? "true" : "false");
  AsmList& into = result.asmList;
  first ? commands.asmOne(into, b) : commands.asmZero(into, b);
  onZero ? commands.brz(into, t, label) : commands.brgz(into, t, label);
  first ? commands.asmZero(into, b) : commands.asmOne(into, b);
  commands.asmLabel(into, label);
  return b;
}

}  // namespace

// Both operands' code comes first, whatever they are. > branches on t > 0,
// where t = l - r, or t = r - k + 1 for k > r (k <= r then, and b stays 0);
// a < b is b > a; == branches on t == 0. Strings and waves are never
// compared.
Compiler::EvalPtr Compiler::evalComparison(EOperator op, const EvalPtr& left, const EvalPtr& right) {
  const OperandPair pair(left.get(), right.get());
  // The left operand's result, whose code comes first, can hold the result,
  // folded or not: a fold reads the operands' values before it writes.
  EvalPtr result = takeOverOrMake(left);
  if (result != left) carryCode(*result, left.get());
  carryCode(*result, right.get());
  if (!pair.inRegister()) {
    // A refused pair leaves the result without items, as a new one is.
    if (!pair.is(OperandPair::Kind::number, OperandPair::Kind::number)) result->values.clear();
    return foldOrRefuse(op, pair, ErrorMessageT::cannotCompare, std::move(result));
  }
  const bool equality = op == EOperator::eEQ;
  const OperandPair operands = op == EOperator::eLT ? pair.swapped() : pair;
  const int t = (equality ? kEqualForms : kGreaterForms).emit(*result, *asmCommands, operands);
  const bool first = equality || !operands.is(OperandPair::Kind::number, OperandPair::Kind::var);
  const int b = branchToBoolean(*result, *asmCommands, t, equality, first);
  result->setValue(VarType::eVAR, VarSubType::eBOOL, Value(), b);
  return result;
}

}  // namespace vexor
