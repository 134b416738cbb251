// Return: the value goes where the function's return type keeps it (the
// return register of a var function, the scope's return value otherwise),
// and inside an expanded call the statement jumps to the call's end.
#include "codegen/Compiler.h"

#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "frontend/Expression.h"
#include "waveforms/WavetableFront.h"

namespace vexor {

namespace {

bool isNumberKind(VarType type) { return type == VarType::eCONST || type == VarType::eCVAR; }

}  // namespace

Compiler::EvalPtr Compiler::evalReturn(const ExprPtr& node, const ScopePtr& scope) {
  // "return;" has no child; "return x;" has x as its only one.
  const ExprPtr& valueNode = node->child(0);
  EvalPtr result;
  if (valueNode) {
    result = evalReturnValue(valueNode, scope);
    if (!result || !result->returned) return result;
  } else {
    const VarType returnType = scope->getReturnType();
    if (returnType != VarType::eVOID) {
      errorMessage(ErrorMessages::format(ErrorMessageT::missingReturnValue, str(returnType)), currentLine);
      return EvalResults::make();
    }
    result = EvalResults::make();
    result->text = "return";
  }
  if (!returnLabels.empty()) asmCommands->br(result->asmList, returnLabels.back());
  result->returned = true;
  return result;
}

// The value delivered as the return type asks. Marks the result returned when
// the value is accepted; a refused value gives an empty result, a missing
// one a missing result.
Compiler::EvalPtr Compiler::evalReturnValue(const ExprPtr& valueNode, const ScopePtr& scope) {
  EvalPtr value = evaluate(valueNode, scope);
  if (!value) {
    errorMessage(errMsg[ErrorMessageT::invalidReturnArgument], currentLine);
    return nullptr;
  }
  auto result = EvalResults::make();
  result->takeAsmOf(*value);
  result->chain = value->chain;
  result->text = "return " + value->text;
  const VarType returnType = scope->getReturnType();
  const bool single = value->values.size() == 1;
  const EvalResultValue item = single ? value->values[0] : EvalResultValue{};
  const VarType type = item.varType;
  auto store = [&](const EvalResultValue& kept) {
    result->setValue(kept);
    scope->setReturnValue(kept.value);
  };
  bool accepted = true;
  switch (returnType) {
    case VarType::eVAR: {
      const AsmRegister target(scope->getReturnReg());
      if (type == VarType::eVAR) {
        asmCommands->addi(result->asmList, target, item.reg, 0);
      } else if (isNumberKind(type)) {
        asmCommands->addi(result->asmList, target, AsmRegister(0), item.value);
      } else {
        accepted = false;
      }
      break;
    }
    case VarType::eCONST:
    case VarType::eCVAR:
      accepted = isNumberKind(type);
      if (accepted) store({VarType::eCONST, VarSubType::eNONE, item.value, AsmRegister()});
      break;
    case VarType::eSTRING:
      accepted = type == VarType::eSTRING;
      if (accepted) store({VarType::eCONST, VarSubType::eNONE, item.value, AsmRegister()});
      break;
    case VarType::eWAVE:
      accepted = returnWave(item, *scope, *result);
      break;
    default:
      errorMessage(ErrorMessages::format(ErrorMessageT::unexpectedReturnValue, str(type)), currentLine);
      return EvalResults::make();
  }
  if (!accepted) {
    errorMessage(ErrorMessages::format(ErrorMessageT::returnTypeMismatch, str(returnType), str(type)),
                 currentLine);
    return EvalResults::make();
  }
  result->returned = true;
  return result;
}

// A wave function returns a wave, or a string naming one. A string parameter
// while the definition is checked names nothing yet: it stands for a wave.
bool Compiler::returnWave(const EvalResultValue& item, Resources& scope, EvalResults& result) {
  if (item.varType == VarType::eWAVE) {
    result.setValue(VarType::eCONST, VarSubType::eNONE, item.value);
    scope.setReturnValue(item.value);
    return true;
  }
  if (item.varType != VarType::eSTRING) return false;
  if (item.subType == VarSubType::eARG) {
    result.setValue(VarType::eWAVE, VarSubType::eARG, item.value);
    scope.setReturnValue(item.value);
    return true;
  }
  const std::string name = item.value.toString();
  if (!wavetableFront->waveformExists(name)) {
    errorMessage(ErrorMessages::format(ErrorMessageT::noWaveformNamed, name), currentLine);
    return true;
  }
  result.setValue(VarType::eWAVE, item.subType, item.value);
  scope.setReturnValue(item.value);
  return true;
}

}  // namespace vexor
