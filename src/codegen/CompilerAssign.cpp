// The plain assignment. A var target gets register code and a set-variable
// node, so that the wave memory planner sees where the var is written; const,
// cvar, string and wave targets change their scope entry at compile time; an
// element of a wave (w[i] = x) gets its sample written.
#include "codegen/Compiler.h"

#include "codegen/Operand.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "frontend/Expression.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableFront.h"

#include <cmath>

namespace vexor {

namespace {

// The variable an assignment writes: its left operand, or for an element
// target (w[i]) that array's base.
const std::string& assignedName(const Expression* assignment, bool element) {
  static const std::string none;
  const Expression* target = assignment != nullptr ? assignment->left().get() : nullptr;
  if (element && target != nullptr) target = target->left().get();
  return target != nullptr ? target->name : none;
}

}  // namespace

// A scope's refusal (an unknown name, a const written twice, a cvar written
// under a var-dependent branch) is reported with its own text; the
// expression then reads as the assigned value.
Compiler::EvalPtr Compiler::evalAssign(const EvalPtr& left, const EvalPtr& right, const ExprPtr& node,
                                       const ScopePtr& scope) {
  const EvalResults* targetResult = left && left->element() ? left->element().get() : left.get();
  const Operand target(targetResult);
  if (!target.single) return EvalResults::make();
  const Operand value(right.get());
  // A var written from a var: the value's result, whose code comes first,
  // can hold the assignment's.
  EvalPtr result = target.is(VarType::eVAR) && value.is(VarType::eVAR) ? takeOverOrMake(right)
                                                                        : EvalResults::make();
  const std::string& name = assignedName(node.get(), targetResult != left.get());
  try {
    assignTo(*result, name, target, *targetResult, value, right, scope);
  } catch (const ResourcesException& e) {
    errorMessage(e.what(), -1);
    result = EvalResults::make();
    if (value.single) {
      result->setValue(value.type, value.subType, value.value);
    } else {
      result->setValue(VarType::eNOTYPE);
    }
  }
  return result;
}

void Compiler::assignTo(EvalResults& result, const std::string& name, const Operand& target,
                        const EvalResults& targetResult, const Operand& v, const EvalPtr& value,
                        const ScopePtr& scope) {
  switch (target.type) {
    case VarType::eVAR:
      if (v.isNumber() || v.is(VarType::eVAR)) return assignVar(result, name, target, v, value, scope);
      break;
    case VarType::eCONST:
      if (!v.isNumber()) break;
      scope->updateConst(name, v.value.toDouble(), v.subType, false);
      return result.setValue(VarType::eCONST, v.subType, v.value);
    case VarType::eCVAR:
      if (!v.isNumber()) break;
      scope->updateCvar(name, v.value.toDouble(), v.subType);
      return result.setValue(VarType::eCVAR, v.subType, v.value);
    case VarType::eSTRING:
      if (!v.is(VarType::eSTRING)) break;
      scope->updateString(name, v.value, v.subType);
      return result.setValue(VarType::eSTRING, v.subType, v.value);
    case VarType::eWAVE:
      return assignWave(result, name, target, targetResult, v, scope);
    default:
      break;
  }
  // A value without item (an inner assignment to a var, y = (x = 5)) still
  // has code that must run: x is written although y is not.
  if (value && value->values.empty()) carryCode(result, value.get());
  refuseAssignment(target, v);
}

// The value's code (a var's) comes first, then the register write and the
// set-variable node; the result holds no value, so `y = (x = 5)` leaves y.
void Compiler::assignVar(EvalResults& result, const std::string& name, const Operand& target,
                         const Operand& v, const EvalPtr& value, const ScopePtr& scope) {
  scope->updateVar(name);
  if (v.is(VarType::eVAR)) {
    if (&result != value.get()) carryCode(result, value.get());
    asmCommands->addi(result.asmList, target.reg, v.reg, 0);
  } else {
    asmCommands->addi(result.asmList, target.reg, AsmRegister(0), v.value);
  }
  appendChain(result, asmCommands->asmSetVarPlaceholder(result.asmList, target.reg));
  // Taken over from the value, the result drops the value's items.
  if (&result == value.get()) result.values.clear();
}

void Compiler::assignWave(EvalResults& result, const std::string& name, const Operand& target,
                          const EvalResults& targetResult, const Operand& v, const ScopePtr& scope) {
  const bool element = target.subType == VarSubType::eVECT;
  if (v.is(VarType::eWAVE)) {
    if (element || v.subType == VarSubType::eVECT) {
      errorMessage(ErrorMessages::format(ErrorMessageT::cannotAssignType, element ? "wave" : "const",
                                         element ? "const" : "wave"), -1);
      return;
    }
    scope->updateWave(name, v.value.toString(), v.subType);
    return result.setValue(VarType::eWAVE, v.subType, v.value);
  }
  if (v.is(VarType::eSTRING)) {
    if (element) {
      errorMessage(ErrorMessages::format(ErrorMessageT::cannotAssignType, "string", "const"), -1);
    } else if (v.subType == VarSubType::eARG) {
      // A parameter's text while its function is checked: a wave of its own.
      const std::string waveName = wavetableFront->newEmptyWaveform(name)->name;
      scope->updateWave(name, waveName, VarSubType::eNONE);
      result.setValue(VarType::eWAVE, VarSubType::eARG, Value(waveName));
    } else if (wavetableFront->waveformExists(v.value.toString())) {
      scope->updateWave(name, v.value.toString(), v.subType);
      result.setValue(VarType::eWAVE, v.subType, v.value);
    } else {
      errorMessage(ErrorMessages::format(ErrorMessageT::noWaveformNamed, v.value.toString()), -1);
    }
    return;
  }
  if (v.isNumber() && element) return writeWaveElement(name, target, targetResult, v, scope);
  refuseAssignment(target, v);
}

// One sample written at compile time. A waveform handed out for several
// identical generator calls is copied first, so the other variables keep
// their samples; the written one is never handed out again. Nothing is
// written through a dry-run scope (an untaken branch or case), nor a sample
// that no wave could hold.
void Compiler::writeWaveElement(const std::string& name, const Operand& index,
                                const EvalResults& element, const Operand& value,
                                const ScopePtr& scope) {
  std::shared_ptr<WaveformFront> wave = element.waveform();
  if (!wave) return;
  const Resources::Variable* entry = scope->getVariable(name);
  if (entry != nullptr && entry->dryRunAccess) return;
  const double sample = value.value.toDouble();
  if (!std::isfinite(sample)) {
    errorMessage("can't write a sample of wave '" + name + "' that is not a finite number", -1);
    return;
  }
  if (wave->useCount >= 2) {
    auto copy = wavetableFront->copyWaveform(wave);
    --wave->useCount;
    scope->updateWave(name, copy->name, value.subType);
    wave = copy;
  }
  const int at = index.value.toInt();
  Signal& signal = wave->signal;
  if (at < 0 || static_cast<std::size_t>(at) >= signal.samples.size()) return;
  signal.samples[static_cast<std::size_t>(at)] = sample;
  if (static_cast<std::size_t>(at) < signal.markers.size()) signal.markers[static_cast<std::size_t>(at)] = 0;
  wave->modified = true;
}

// Only a pair of real kinds is worth a message; a missing value says nothing.
void Compiler::refuseAssignment(const Operand& target, const Operand& value) {
  if (target.type == VarType::eNOTYPE || !value.single || value.type == VarType::eNOTYPE) return;
  errorMessage(ErrorMessages::format(ErrorMessageT::cannotAssignType, str(value.type), str(target.type)),
               -1);
}

}  // namespace vexor
