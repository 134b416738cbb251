// Switch: a const or cvar value selects one case at compile time; a var
// value becomes a compare-and-branch dispatch in front of the case bodies,
// each of which starts by waiting on the trigger word.
#include "codegen/Compiler.h"

#include "codegen/DryRunMark.h"
#include "ir/NodeChain.h"
#include "eval/AsmCommands.h"
#include "eval/CompilerException.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/NumericUtils.h"
#include "foundation/WorkPrices.h"
#include "frontend/Expression.h"
#include "ir/Node.h"

#include <set>

namespace vexor {

namespace {

// The user address at which the dispatch leaves its cycle count.
constexpr unsigned int dispatchCyclesAddress = 26;

bool isCaseNode(const Compiler::ExprPtr& node) {
  return node && node->kind == EOperationType::eCOMMAND && node->command == ECommandType::eCASE;
}

bool isDefaultNode(const Compiler::ExprPtr& node) { return isCaseNode(node) && !node->caseValue(); }

}  // namespace

// The state of one walk over a switch body: the case results so far, the
// labels already used (so a repeated one is found without comparing it with
// every earlier case), and the chain of the last case, kept by its tail.
struct Compiler::CaseWalk {
  const ScopePtr& scope;
  const EvalPtr& value;
  std::vector<EvalPtr> cases;
  std::set<int> labels;
  bool defaultSeen = false;
  bool lastTaken = false;  // the clause the next statements follow was taken

  bool compileTime() const { return Compiler::isCompileTimeNumber(*value); }
};

Compiler::EvalPtr Compiler::evalSwitch(const ExprPtr& node, const ScopePtr& scope) {
  auto result = EvalResults::make();
  ScopePtr switchScope = scope->createSubScope("switch");
  EvalPtr value = evaluate(node->selector(), switchScope);
  auto refuse = [&] {
    errorMessage(ErrorMessages::format(ErrorMessageT::expectsVarOrConstArgument, "switch"), currentLine);
    return result;
  };
  if (!value) return refuse();
  result->text = "switch (" + value->text + ")";
  if (value->values.size() != 1) return refuse();
  const ExprPtr caseList = node->body();
  if (value->values[0].varType == VarType::eVAR) {
    evalSwitchAtRunTime(caseList, value, switchScope, scope, *result);
  } else if (isCompileTimeNumber(*value)) {
    evalSwitchAtCompileTime(caseList, value, switchScope, *result);
  } else {
    return refuse();
  }
  return result;
}

void Compiler::evalSwitchAtRunTime(const ExprPtr& caseList, const EvalPtr& valueResult,
                                   const ScopePtr& switchScope, const ScopePtr& scope,
                                   EvalResults& result) {
  switchScope->setState(Resources::State::Branch);
  if (!caseList) {
    warningMessage(errMsg[ErrorMessageT::switchWithoutCases], currentLine);
    return;
  }
  EvalResults& value = *valueResult;
  const std::vector<EvalPtr> entries = evalCases(caseList, switchScope, valueResult);
  NodeChain chain;
  result.takeAsmOf(value);
  chain.append(value.chain);
  std::shared_ptr<Node> branch = addBranchNode(result, chain);
  branch->branchMaySkipAllBodies = true;

  // Each compare-and-branch pair takes the cycles of a brz and an addi.
  const AsmRegister cycles(Resources::getRegisterNumber());
  const int perCase = Assembler::getCycles(Assembler::BRZ) + Assembler::getCycles(Assembler::ADDI);
  const int count = perCase * (static_cast<int>(entries.size()) + 1) - 4;
  AsmList dispatch = asmCommands->addi(cycles, AsmRegister(0), Immediate(count));
  dispatch.append(asmCommands->suser(cycles, dispatchCyclesAddress));

  const Value trigger = scope->readConst("AWG_WAIT_TRIGGER", EDirection::eOUT).value;
  const AsmRegister selector = value.values[0].reg;
  const std::string endLabel = Resources::newLabel("end");
  AsmList bodies;
  AsmList defaultBody;
  bool returned = true;
  bool defaultReturned = false;
  // A body starts by waiting on the trigger word and ends by leaving the switch.
  auto addBody = [&](AsmList& to, EvalResults& entry) {
    const AsmRegister wait(Resources::getRegisterNumber());
    to.splice(asmCommands->addi(wait, AsmRegister(0), trigger));
    to.append(asmCommands->wtrig(wait, wait));
    to.splice(std::move(entry.asmList));
    branch->branches.push_back(entry.chain.head());
  };
  for (const EvalPtr& entry : entries) {
    if (isCompileTimeNumber(*entry)) {
      const AsmRegister difference(Resources::getRegisterNumber());
      const std::string caseLabel = Resources::newLabel("case");
      const int label = asmCommands->toInt32(entry->values[0].value);
      dispatch.splice(asmCommands->addi(difference, selector, Immediate(-label)));
      dispatch.append(asmCommands->brz(difference, caseLabel));
      bodies.append(asmCommands->asmLabel(caseLabel));
      addBody(bodies, *entry);
      returned = returned && entry->returned;
      bodies.append(asmCommands->brz(AsmRegister(0), endLabel, true));
    } else if (entry->values.size() == 1 && entry->values[0].varType != VarType::eNOTYPE) {
      errorMessage(errMsg[ErrorMessageT::caseNotConst], currentLine);
    } else {
      branch->branchMaySkipAllBodies = false;
      addBody(defaultBody, *entry);
      defaultBody.append(asmCommands->brz(AsmRegister(0), endLabel, true));
      defaultReturned = entry->returned;
    }
  }
  dispatch.append(asmCommands->nop());
  std::string defaultLabel;
  if (!defaultBody.empty()) defaultLabel = Resources::newLabel("default");
  dispatch.append(asmCommands->brz(AsmRegister(0), defaultBody.empty() ? endLabel : defaultLabel));
  dispatch.splice(std::move(bodies));
  if (!defaultBody.empty()) {
    dispatch.append(asmCommands->asmLabel(defaultLabel));
    dispatch.splice(std::move(defaultBody));
  }
  dispatch.append(asmCommands->asmLabel(endLabel));
  result.asmList.splice(std::move(dispatch));
  result.returned = returned && defaultReturned;
  result.chain = std::move(chain);
}

// Every clause is evaluated, the selected one live and the others as dry
// runs; only the selected clause's code and chain are kept. Labels and the
// switch value compare by their integer parts, as the run-time dispatch does.
void Compiler::evalSwitchAtCompileTime(const ExprPtr& caseList, const EvalPtr& value,
                                       const ScopePtr& switchScope, EvalResults& result) {
  if (!caseList) {
    switchScope->dryRun = true;
    warningMessage(errMsg[ErrorMessageT::switchWithoutCases], currentLine);
    return;
  }
  budget.chargeEvaluation(workPrices::compileTimeSwitch);
  std::vector<EvalPtr> entries;
  {
    DryRunMark mark(*switchScope, true);
    entries = evalCases(caseList, switchScope, value);
  }
  const int selector = value->values[0].value.toInt();
  if (checkingFunctionDefinition) result.returned = true;
  EvalPtr match;
  EvalPtr fallback;
  bool defaultReturned = false;
  for (const EvalPtr& entry : entries) {
    if (!isCompileTimeNumber(*entry)) {
      fallback = entry;
      defaultReturned = entry->returned;
      continue;
    }
    if (entry->values.back().value.toInt() == selector) match = entry;
    result.returned = result.returned && entry->returned;
  }
  const EvalPtr selected = match ? match : fallback;
  if (selected) {
    result.takeAsmOf(*selected);
    result.chain = selected->chain;
    if (selected->returned) {
      result.setValue(VarType::eCONST, switchScope->getReturnValue());
      if (!checkingFunctionDefinition) {
        result.returned = true;
        return;
      }
    }
  }
  if (checkingFunctionDefinition) result.returned = result.returned && defaultReturned;
}

// Statements after a clause's first one belong to that clause: they run,
// or run dry, as it does, and add to its code, chain and returned mark. A
// body that is a single statement is a list of one.
std::vector<Compiler::EvalPtr> Compiler::evalCases(const ExprPtr& body, const ScopePtr& scope,
                                                   const EvalPtr& value) {
  CaseWalk walk{scope, value, {}, {}, false, false};
  const ChildList single{body};
  const auto& statements = body->kind == EOperationType::eSTMTLIST ? body->children : single;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const ExprPtr& statement = statements[i];
    if (isCaseNode(statement)) {
      budget.chargeEvaluation(workPrices::switchClause);
      const bool laterMatch = isDefaultNode(statement) && walk.compileTime() &&
                              !scope->caseMatched && laterLabelMatches(statements, i + 1, walk);
      try {
        evalCaseBody(statement, walk, laterMatch);
      } catch (const CompilerException& e) {
        errorMessage(e.what(), currentLine);
      }
      continue;
    }
    if (walk.cases.empty()) {
      errorMessage(errMsg[ErrorMessageT::statementBeforeCase], currentLine);
      break;
    }
    evalCaseStatement(statement, walk);
  }
  return walk.cases;
}

void Compiler::evalCaseStatement(const ExprPtr& statement, CaseWalk& walk) {
  EvalPtr part;
  {
    DryRunMark mark(*walk.scope, walk.scope->dryRun && !walk.lastTaken);
    part = evaluate(statement, walk.scope);
  }
  if (!part) return;
  EvalResults& last = *walk.cases.back();
  if (walk.lastTaken) {
    last.takeAsmOf(*part);
    last.chain.append(part->chain);
  }
  last.returned = last.returned && part->returned;
}

// Whether a label after a default selects the compile-time switch: a default
// runs live only when no label matches, wherever that label stands. The
// labels are read under the switch's dry-run mark.
bool Compiler::laterLabelMatches(const ChildList& statements, std::size_t from,
                                 const CaseWalk& walk) {
  const int selector = walk.value->values[0].value.toInt();
  for (std::size_t i = from; i < statements.size(); ++i) {
    const ExprPtr& statement = statements[i];
    if (!isCaseNode(statement) || isDefaultNode(statement)) continue;
    EvalPtr label = evaluate(statement->caseValue(), walk.scope);
    if (label && label->values.size() == 1 && label->values[0].varType == VarType::eCONST &&
        label->values[0].value.toInt() == selector) {
      return true;
    }
  }
  return false;
}

void Compiler::evalCaseBody(const ExprPtr& caseNode, CaseWalk& walk, bool laterLabelMatches) {
  EvalPtr label = evalCase(caseNode, walk.scope);
  const int line = lineOf(*caseNode);
  const bool isDefault = label->values.empty();
  if (isDefault) {
    if (walk.defaultSeen) errorMessage(errMsg[ErrorMessageT::defaultCaseRedefined], line);
    walk.defaultSeen = true;
  } else {
    const int labelValue = label->values[0].value.toInt();
    if (!walk.labels.insert(labelValue).second) {
      errorMessage(ErrorMessages::format(ErrorMessageT::caseRedefined, labelValue), line);
    }
  }

  bool taken = true;
  if (walk.compileTime()) {
    const int selector = walk.value->values[0].value.toInt();
    taken = isDefault ? !walk.scope->caseMatched && !laterLabelMatches
                      : label->values[0].value.toInt() == selector;
    if (taken) walk.scope->caseMatched = true;
  }
  EvalPtr statement;
  {
    DryRunMark mark(*walk.scope, walk.scope->dryRun && !taken);
    statement = evaluate(caseNode->body(), walk.scope);
  }

  if (statement) {
    if (taken) {
      label->takeAsmOf(*statement);
      label->chain.append(statement->chain);
    }
    label->returned = statement->returned;
  }
  walk.lastTaken = taken;
  walk.cases.push_back(label);
}

// The label of a case clause as one const; a default gives an empty result.
Compiler::EvalPtr Compiler::evalCase(const ExprPtr& caseNode, const ScopePtr& scope) {
  auto result = EvalResults::make();
  EvalPtr label = evaluate(caseNode->caseValue(), scope);
  if (!label) return result;
  if (label->values.size() != 1 || label->values[0].varType != VarType::eCONST) {
    throw CompilerException(errMsg[ErrorMessageT::caseNotConst]);
  }
  const Value value = label->values[0].value;
  const int whole = value.toInt();
  if (!floatEqual(value.toDouble(), static_cast<double>(whole))) {
    warningMessage(ErrorMessages::format(ErrorMessageT::caseRounded, value.toDouble(), whole), -1);
  }
  if (whole < 0) throw CompilerException(ErrorMessages::format(ErrorMessageT::caseNotNatural, whole));
  result->setValue(value);
  return result;
}

}  // namespace vexor
