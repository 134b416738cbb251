// If and if-else: decided by the compiler when the condition is a const or
// cvar, lowered to a branch on the condition's register when it is a var.
#include "codegen/Compiler.h"

#include "codegen/DryRunMark.h"
#include "ir/NodeChain.h"
#include "codegen/Operand.h"
#include "device/AWGCompilerConfig.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/WorkPrices.h"
#include "frontend/Expression.h"
#include "ir/Node.h"

namespace vexor {

namespace {

// The scopes of a run-time if that hold nothing of their own: the one of the
// condition, and those that only mark a body as run as decided at run time.
// They are made as such only for the scope dump, which prints every scope
// made; otherwise the condition is evaluated in the enclosing scope, and
// each body's scope keeps the mark of the scope above it (see
// Resources::createSubScopeUnder). Under a dry run the condition keeps its
// own scope: read in the marked scope, a var need not hold a value.
bool scopesDumped(const AWGCompilerConfig& config) { return (config.debugPrintFlags & debugPrint::scopes) != 0; }

using ScopePtr = Compiler::ScopePtr;

bool conditionHasOwnScope(const AWGCompilerConfig& config, const Resources& scope) {
  return scopesDumped(config) || scope.dryRun;
}

// The body scope of the last branch in `scope`, left as it was made, serves
// this one: a run of branches whose bodies declare nothing makes one scope.
ScopePtr branchBodyScope(const AWGCompilerConfig& config, const ScopePtr& scope, const char* branchName,
                         const char* bodyName) {
  if (!scopesDumped(config)) {
    if (ScopePtr served = scope->serveLastBodyAgain(branchName, Resources::State::Branch, bodyName)) {
      return served;
    }
    return scope->createSubScopeUnder(branchName, Resources::State::Branch, bodyName);
  }
  ScopePtr branchScope = scope->createSubScope(branchName);
  branchScope->setState(Resources::State::Branch);
  return branchScope->createSubScope(bodyName);
}

// The construct's text, "if (condition)", written into the result's own
// text: a result taken over from the condition already holds the
// condition's text, which is only framed.
void setIfText(EvalResults& result, const EvalResults& condition) {
  std::string& text = result.text;
  if (&result == &condition) {
    text.insert(0, "if (");
  } else {
    text.reserve(condition.text.size() + 5);
    text.assign("if (").append(condition.text);
  }
  text.push_back(')');
}

}  // namespace

// The condition is evaluated in the enclosing scope itself, the scope held
// no more than it is, unless it needs a scope of its own.
Compiler::EvalPtr Compiler::evalCondition(const ExprPtr& conditionNode, const ScopePtr& scope) {
  if (conditionHasOwnScope(config, *scope)) return evaluate(conditionNode, scope->createSubScope("if-args"));
  return evaluate(conditionNode, scope);
}

bool Compiler::isCompileTimeNumber(const EvalResults& result) {
  if (result.values.size() != 1) return false;
  const VarType type = result.values[0].varType;
  return type == VarType::eCONST || type == VarType::eCVAR;
}

// A body chosen at compile time stands for the whole construct: its code,
// its chain, whether it returned, and its last value as a const. Its code is
// moved out of it.
void Compiler::takeOverBody(EvalResults& result, EvalResults& body) {
  result.takeAsmOf(body);
  result.chain = body.chain;
  result.returned = body.returned;
  result.setValue(body.values.empty() ? Value() : body.values.back().value);
}

void Compiler::reportConditionType(const char* construct, const ExprPtr& conditionNode) {
  errorMessage(ErrorMessages::format(ErrorMessageT::expectsVarOrConstArgument, construct),
               conditionNode ? lineOf(*conditionNode) : currentLine);
}

// Appends the branch placeholder behind the chain so far and returns its node.
const std::shared_ptr<Node>& Compiler::addBranchNode(EvalResults& result, NodeChain& chain) {
  const std::shared_ptr<Node>& node = asmCommands->asmBranchNode(result.asmList);
  chain.append(node);
  return node;
}

Compiler::EvalPtr Compiler::evalIf(const ExprPtr& node, const ScopePtr& scope) {
  auto result = EvalResults::make();
  // Drawn before the condition, so the condition's own labels come after it.
  const std::string endLabel = Resources::newLabel("end");
  const ExprPtr& conditionNode = node->condition();
  EvalPtr condition = evalCondition(conditionNode, scope);
  if (!condition) {
    reportConditionType("if", nullptr);
    return result;
  }
  setIfText(*result, *condition);
  const bool atRunTime = condition->values.size() == 1 && condition->values[0].varType == VarType::eVAR;
  if (atRunTime) {
    evalIfAtRunTime(node->body(), condition, scope, endLabel, *result);
    return result;
  }
  ScopePtr ifScope = scope->createSubScope("if");
  if (condition->values.size() != 1) {
    reportConditionType("if", conditionNode);
    return result;
  }
  if (!isCompileTimeNumber(*condition)) {
    reportConditionType("if", conditionNode);
    return result;
  }
  // A false condition leaves the body unevaluated: not even checked.
  if (condition->values[0].value.toInt() != 0) {
    EvalPtr body = evaluate(node->body(), ifScope);
    if (body) takeOverBody(*result, *body);
  }
  return result;
}

// The body's scope, marked as run as decided at run time, is made below
// `scope` under a scope "if".
void Compiler::evalIfAtRunTime(const ExprPtr& bodyNode, const EvalPtr& conditionResult,
                               const ScopePtr& scope, const std::string& endLabel,
                               EvalResults& result) {
  EvalResults& condition = *conditionResult;
  NodeChain chain;
  result.takeAsmOf(condition);
  chain.append(condition.chain);
  // Held by the chain: named without taking a share of it.
  Node& branch = *addBranchNode(result, chain);
  branch.branchMaySkipAllBodies = true;
  asmCommands->brz(result.asmList, condition.values[0].reg, endLabel);
  asmCommands->asmLabel(result.asmList, Resources::newLabel("if"));
  EvalPtr body = evaluate(bodyNode, branchBodyScope(config, scope, "if", "if-body"));
  if (body) {
    result.takeAsmOf(*body);
    branch.branches.push_back(body->chain.head());
  }
  asmCommands->asmLabel(result.asmList, endLabel);
  result.chain = std::move(chain);
}

Compiler::EvalPtr Compiler::evalIfElse(const ExprPtr& node, const ScopePtr& scope) {
  const ExprPtr& conditionNode = node->condition();
  EvalPtr condition = evalCondition(conditionNode, scope);
  if (!condition) {
    reportConditionType("if", nullptr);
    return EvalResults::make();
  }
  const bool atRunTime = condition->values.size() == 1 && condition->values[0].varType == VarType::eVAR;
  // At run time the condition's result, whose code comes first, can hold
  // the construct's.
  EvalPtr result = atRunTime ? takeOverOrMake(condition) : EvalResults::make();
  setIfText(*result, *condition);
  if (atRunTime) {
    evalIfElseAtRunTime(node, condition, scope, *result);
  } else if (isCompileTimeNumber(*condition)) {
    evalIfElseAtCompileTime(node, condition, scope, *result);
  } else {
    reportConditionType("if", conditionNode);
  }
  return result;
}

void Compiler::evalIfElseAtRunTime(const ExprPtr& node, const EvalPtr& conditionResult,
                                   const ScopePtr& scope, EvalResults& result) {
  EvalResults& condition = *conditionResult;
  NodeChain chain;
  if (&result != &condition) result.takeAsmOf(condition);
  chain.append(condition.chain);
  std::string ifLabel = Resources::newLabel("if");
  std::string elseLabel = Resources::newLabel("else");
  std::string endLabel = Resources::newLabel("end");
  // Held by the chain: named without taking a share of it.
  Node& branch = *addBranchNode(result, chain);
  branch.branches.reserve(2);
  // At run time the condition is one var: the branch on it goes in place.
  asmCommands->brz(result.asmList, condition.values[0].reg, elseLabel);
  auto addBody = [&](const EvalPtr& body) {
    if (!body) {
      branch.branchMaySkipAllBodies = true;
      return;
    }
    result.takeAsmOf(*body);
    branch.branches.push_back(body->chain.head());
  };
  // The labels and the branch around the arms are made once both arms are
  // evaluated, so they number after the arms' entries; their places are
  // kept now, and each arm's code goes right behind what precedes it.
  const AsmList::Slot ifPlace = result.asmList.reserveSlot();
  // Each body's scope is let go once the body is evaluated, so that the else
  // body is served the then body's when that one was left as it was made.
  EvalPtr thenBody = evaluate(node->body(), branchBodyScope(config, scope, "if-true", "if-true-body"));
  addBody(thenBody);
  const AsmList::Slot brPlace = result.asmList.reserveSlot();
  const AsmList::Slot elsePlace = result.asmList.reserveSlot();
  EvalPtr elseBody = evaluate(node->elseBranch(), branchBodyScope(config, scope, "if-false", "if-false-body"));
  addBody(elseBody);

  result.asmList.fill(ifPlace, asmCommands->asmLabel(std::move(ifLabel)));
  const Expression* conditionNode = node->condition().get();
  asmCommands->currentLine = conditionNode ? lineOf(*conditionNode) : currentLine;
  result.asmList.fill(brPlace, asmCommands->br(endLabel));
  result.asmList.fill(elsePlace, asmCommands->asmLabel(std::move(elseLabel)));
  asmCommands->asmLabel(result.asmList, std::move(endLabel));
  if (thenBody && elseBody) result.returned = thenBody->returned && elseBody->returned;
  result.chain = std::move(chain);
  // Taken over from the condition, the result drops the condition's item.
  if (&result == &condition) result.values.clear();
}

// The body not taken is evaluated first, as a dry run, for its messages only.
// The scope's dry-run mark is put back as it was, not cleared: inside an
// untaken case or branch the rest of the enclosing code must stay dry.
void Compiler::evalIfElseAtCompileTime(const ExprPtr& node, const EvalPtr& conditionResult,
                                       const ScopePtr& scope, EvalResults& result) {
  const EvalResults& condition = *conditionResult;
  const bool takeThen = condition.values[0].value.toInt() != 0;
  budget.chargeEvaluation(workPrices::compileTimeBranches);
  EvalPtr untaken;
  {
    DryRunMark mark(*scope, true);
    untaken = takeThen ? evaluate(node->elseBranch(), scope->createSubScope("if-false"))
                       : evaluate(node->body(), scope->createSubScope("if-true"));
  }
  EvalPtr taken = takeThen ? evaluate(node->body(), scope->createSubScope("if-true"))
                           : evaluate(node->elseBranch(), scope->createSubScope("if-false"));
  if (taken) takeOverBody(result, *taken);
  // A definition is checked for every path, not only the one its parameters'
  // stand-in values select.
  if (checkingFunctionDefinition) {
    result.returned = taken && untaken && taken->returned && untaken->returned;
  }
}

}  // namespace vexor
