// Declaration lists and variable nodes: declarations enter names into the
// current scope, uses read them back as values or registers.
#include "codegen/Compiler.h"

#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "frontend/Expression.h"
#include "waveforms/WavetableFront.h"

namespace vexor {

namespace {

// A declaration item is a typed variable, or an assignment to one.
bool isDeclarationItem(const Compiler::ExprPtr& item) {
  return item && (item->kind == EOperationType::eVARIABLE || item->kind == EOperationType::eOPERATOR);
}

}  // namespace

// Initialisers' instructions are kept; program-flow chains are not collected.
Compiler::EvalPtr Compiler::evalDeclList(const ExprPtr& node, const ScopePtr& scope) {
  auto result = std::make_shared<EvalResults>();
  bool first = true;
  for (const ExprPtr& item : node->children) {
    EvalPtr part;
    if (isDeclarationItem(item)) {
      part = item->kind == EOperationType::eVARIABLE ? evalVariable(item, scope)
                                                     : evalOperation(item, scope);
    }
    if (!part) {
      warningMessage(ErrorMessages::format(ErrorMessageT::brokenOrEmptyList, "declaration"), -1);
      break;
    }
    result->asmList.insert(result->asmList.end(), part->asmList);
    result->values.insert(result->values.end(), part->values.begin(), part->values.end());
    result->returned = result->returned || part->returned;
    if (!first) result->text += ", ";
    result->text += part->text;
    first = false;
  }
  return result;
}

namespace {

// The result of using a name that is already defined.
void readName(EvalResults& result, const Expression& node, Resources& scope) {
  const std::string& name = node.name;
  switch (scope.getVariableType(name)) {
    case VarType::eVAR:
      if (node.direction != EDirection::eIN && !scope.dryRun) scope.checkVar(name);
      result.setValue(VarType::eVAR, scope.getRegister(name));
      break;
    case VarType::eSTRING:
      result.setValue(scope.readString(name, node.direction));
      break;
    case VarType::eCONST:
      result.setValue(scope.readConst(name, node.direction));
      break;
    case VarType::eWAVE:
      result.setValue(scope.readWave(name, node.direction));
      break;
    case VarType::eCVAR:
      result.setValue(scope.readCvar(name, node.direction));
      break;
    default:
      break;
  }
}

}  // namespace

Compiler::EvalPtr Compiler::evalVariable(const ExprPtr& node, const ScopePtr& scope) {
  auto result = std::make_shared<EvalResults>();
  const std::string& name = node->name;
  result->text = name;
  try {
    switch (node->type) {
      case VarType::eNOTYPE:
        readName(*result, *node, *scope);
        break;
      case VarType::eVAR:
        scope->addVar(name, VarSubType::eNONE);
        result->setValue(VarType::eVAR, scope->getRegister(name));
        break;
      case VarType::eSTRING:
        scope->addString(name, VarSubType::eNONE);
        result->setValue(VarType::eSTRING);
        break;
      case VarType::eCONST:
        scope->addConst(name, VarSubType::eNONE);
        result->setValue(VarType::eCONST);
        break;
      case VarType::eCVAR:
        scope->addCvar(name, VarSubType::eNONE);
        result->setValue(VarType::eCVAR);
        break;
      case VarType::eWAVE: {
        const std::string waveName = wavetableFront->newEmptyWaveform(name)->name;
        scope->addWave(name, waveName);
        result->setValue(VarType::eWAVE, waveName);
        break;
      }
      default:
        errorMessage(ErrorMessages::format(ErrorMessageT::typelessVariableAssigned, name), lineOf(*node));
    }
  } catch (const ResourcesException& e) {
    errorMessage(e.what(), lineOf(*node));
  }
  return result;
}

}  // namespace vexor
