// The conditional expression: with a var condition both arms fill one fresh
// register behind a branch; with a const or cvar condition both arms are
// evaluated, the unselected one first, and the selected one gives the value.
#include "codegen/Compiler.h"

#include "ir/NodeChain.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "frontend/Expression.h"
#include "ir/Node.h"

namespace vexor {

namespace {

std::string textOf(const Compiler::EvalPtr& result) { return result ? result->text : std::string(); }

bool holdsOneVar(const EvalResults& result) {
  return result.values.size() == 1 && result.values[0].varType == VarType::eVAR;
}

}  // namespace

Compiler::EvalPtr Compiler::evalCondExpression(const ExprPtr& node, const ScopePtr& scope) {
  auto result = EvalResults::make();
  EvalPtr condition = evaluate(node->condition(), scope);
  const bool runTime = condition && holdsOneVar(*condition);
  if (!condition || (!runTime && !isCompileTimeNumber(*condition))) {
    errorMessage(errMsg[ErrorMessageT::conditionalArgumentType], currentLine);
    return result;
  }
  if (runTime) return condExpressionAtRunTime(node, condition, scope, result);
  EvalPtr first;
  EvalPtr second;
  const bool selectFirst = condition->values[0].value.toInt() != 0;
  // The unselected arm first, so that the selected one's writes come last.
  if (selectFirst) {
    second = evaluate(node->elseBranch(), scope->createSubScope("else"));
    first = evaluate(node->ifTrue(), scope->createSubScope("if"));
  } else {
    first = evaluate(node->ifTrue(), scope->createSubScope("if"));
    second = evaluate(node->elseBranch(), scope->createSubScope("else"));
  }
  const EvalPtr& selected = selectFirst ? first : second;
  if (!selected) return result;
  takeOverArm(*result, *selected);
  result->text = "(" + condition->text + ") ? " + textOf(first) + " : " + textOf(second);
  return result;
}

// The selected arm's value; a var is copied into a fresh register, so the
// expression never hands out the arm's own register.
void Compiler::takeOverArm(EvalResults& result, EvalResults& arm) {
  if (arm.values.empty()) {
    result.setValue(VarType::eNOTYPE, VarSubType::eNONE, Value());
  } else if (holdsOneVar(arm)) {
    result.takeAsmOf(arm);
    result.chain = arm.chain;
    const int copy = Resources::getRegisterNumber();
    result.setValue(VarType::eVAR, copy);
    asmCommands->addi(result.asmList, AsmRegister(copy), arm.values[0].reg, Immediate(0));
  } else if (arm.values.size() == 1) {
    const EvalResultValue& item = arm.values[0];
    result.setValue(item.varType, item.subType, item.value);
  } else {
    result.setValue(VarType::eNOTYPE, VarSubType::eNONE, arm.values.back().value);
  }
}

Compiler::EvalPtr Compiler::condExpressionAtRunTime(const ExprPtr& node, const EvalPtr& conditionResult,
                                                    const ScopePtr& scope, EvalPtr result) {
  EvalResults& condition = *conditionResult;
  const std::string elseLabel = Resources::newLabel("else");
  const std::string endLabel = Resources::newLabel("end");
  NodeChain chain;
  result->takeAsmOf(condition);
  chain.append(condition.chain);
  // Held by the chain: named without taking a share of it.
  Node& branch = *addBranchNode(*result, chain);
  asmCommands->brz(result->asmList, condition.values[0].reg, elseLabel);
  EvalPtr first = evaluate(node->ifTrue(), scope->createSubScope("if"));
  EvalPtr second = evaluate(node->elseBranch(), scope->createSubScope("else"));
  const int target = Resources::getRegisterNumber();
  result->setValue(VarType::eVAR, target);

  // An arm's value goes into the target register; only a var arm has code.
  // Returns the arm's chain, or false for an arm that holds no number.
  std::shared_ptr<Node> chains[2];
  auto fill = [&](const EvalPtr& arm, std::shared_ptr<Node>& armChain) {
    if (!arm) return true;
    if (holdsOneVar(*arm)) {
      result->takeAsmOf(*arm);
      asmCommands->addi(result->asmList, AsmRegister(target), arm->values[0].reg, Immediate(0));
      armChain = arm->chain.head();
      return true;
    }
    if (isCompileTimeNumber(*arm)) {
      asmCommands->addi(result->asmList, AsmRegister(target), AsmRegister(0), arm->values[0].value);
      return true;
    }
    const VarType type = arm->values.size() == 1 ? arm->values[0].varType : VarType::eNOTYPE;
    errorMessage(ErrorMessages::format(ErrorMessageT::modifiedDependingOnVar, str(type)), currentLine);
    return false;
  };
  if (!fill(first, chains[0])) return EvalResults::make();
  asmCommands->br(result->asmList, endLabel);
  asmCommands->asmLabel(result->asmList, elseLabel);
  if (!fill(second, chains[1])) return EvalResults::make();
  asmCommands->asmLabel(result->asmList, endLabel);
  // Code kept in an arm keeps its chain, under the branch like an if-else's.
  if (chains[0] || chains[1]) branch.branches = {chains[0], chains[1]};
  result->chain = std::move(chain);
  result->text = "(" + condition.text + ") ? " + textOf(first) + " : " + textOf(second);
  return result;
}

}  // namespace vexor
