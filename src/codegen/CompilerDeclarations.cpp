// Declaration lists, variable nodes, indexed wave access and argument lists:
// declarations enter names into the current scope, uses read them back as
// values or registers.
#include "codegen/Compiler.h"

#include "codegen/EvalListBuilder.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "frontend/Expression.h"
#include "waveforms/WavetableException.h"
#include "waveforms/WavetableFront.h"

#include <array>
#include <utility>

namespace vexor {

namespace {

// A declaration item is a typed variable, or an assignment to one.
bool isDeclarationItem(const Compiler::ExprPtr& item) {
  return item && (item->kind == EOperationType::eVARIABLE || item->kind == EOperationType::eOPERATOR);
}

}  // namespace

// An item is a typed variable or an assignment to one; the list stops at
// any other item.
Compiler::EvalPtr Compiler::evalDeclList(const ExprPtr& node, const ScopePtr& scope) {
  EvalListBuilder list;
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
    list.append(std::move(part));
  }
  return list.finish();
}

namespace {

// The result of using a name that is already defined. A var read under this
// scope's own dry run need not hold a value: its code never runs. The result
// is new: its item is read in its place, and taken back when the read finds
// nothing to hold or refuses the name.
void readName(EvalResults& result, const Expression& node, Resources& scope) {
  EvalResultValue& item = result.values.emplace_back();
  try {
    scope.readOperandInto(item, node.name, node.direction, scope.dryRun);
  } catch (const ResourcesException&) {
    result.values.pop_back();
    throw;
  }
  if (item.varType == VarType::eNOTYPE) result.values.pop_back();
}

// The one item of a declaration's new result, made in its slot: without a
// value, and in `reg` for a var.
void setDeclaredItem(EvalResults& result, VarType type, AsmRegister reg = AsmRegister()) {
  result.values.emplace_back(type, VarSubType::eNONE, Value(), reg);
}

}  // namespace

Compiler::EvalPtr Compiler::evalVariable(const ExprPtr& node, const ScopePtr& scope) {
  auto result = EvalResults::make();
  const std::string& name = node->name;
  result->text = name;
  result->readFromVariable = true;
  try {
    switch (node->type) {
      case VarType::eNOTYPE:
        readName(*result, *node, *scope);
        break;
      case VarType::eVAR:
        setDeclaredItem(*result, VarType::eVAR, scope->addVar(name, VarSubType::eNONE));
        break;
      case VarType::eSTRING:
        scope->addString(name, VarSubType::eNONE);
        setDeclaredItem(*result, VarType::eSTRING);
        break;
      case VarType::eCONST:
        scope->addConst(name, VarSubType::eNONE);
        setDeclaredItem(*result, VarType::eCONST);
        break;
      case VarType::eCVAR:
        scope->addCvar(name, VarSubType::eNONE);
        setDeclaredItem(*result, VarType::eCVAR);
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

Compiler::EvalPtr Compiler::evalArray(const ExprPtr& node, const ScopePtr& scope) {
  auto result = EvalResults::make();
  if (node->children.size() != 2) return result;
  EvalPtr wave = evaluate(node->left(), scope);
  EvalPtr index = evaluate(node->right(), scope);
  if (!wave || wave->values.size() != 1 || wave->values[0].varType != VarType::eWAVE) {
    errorMessage(errMsg[ErrorMessageT::arrayNotOfTypeWave], currentLine);
    return result;
  }
  const bool compileTimeIndex = index && index->values.size() == 1 &&
                                (index->values[0].varType == VarType::eCONST ||
                                 index->values[0].varType == VarType::eCVAR);
  if (!compileTimeIndex) {
    errorMessage(errMsg[ErrorMessageT::arrayIndexNotConst], currentLine);
    return result;
  }
  if (wave->values[0].subType == VarSubType::eARG) return parameterSample(index->values[0]);
  return readWaveSample(wave->values[0], index->values[0]);
}

// A wave parameter while its function's definition is checked has no samples
// yet: an element of it reads as a stand-in 0, and a write to it finds no
// waveform to change.
Compiler::EvalPtr Compiler::parameterSample(const EvalResultValue& index) {
  auto result = EvalResults::make();
  auto element = EvalResults::make();
  element->setValue(VarType::eWAVE, VarSubType::eVECT, Value(index.value.toInt()));
  result->setElement(std::move(element));
  result->setValue(VarType::eCVAR, VarSubType::eARG, Value(0.0));
  return result;
}

namespace {

// A wave that only reserves memory reads as zeros: its lists grow to the
// full size first, so that an element can also be written. The wave holds
// the zeros from then on, so they are charged as generated samples are.
void zeroFillReserved(Signal& signal, EvaluationBudget& budget) {
  if (!signal.reserveOnly) return;
  const uint64_t count = Signal::checkedSampleCount(signal.length, signal.channels);
  if (signal.samples.size() < count) budget.chargeSamples(count - signal.samples.size());
  if (signal.samples.size() < count) signal.samples.resize(count, 0.0);
  if (signal.markers.size() < count) signal.markers.resize(count, 0);
}

}  // namespace

// The wave's samples are loaded first (a wave file is read on first use),
// and no index reads past the samples the wave holds.
Compiler::EvalPtr Compiler::readWaveSample(const EvalResultValue& wave, const EvalResultValue& index) {
  auto result = EvalResults::make();
  const std::string name = wave.value.isString() ? wave.value.toString() : std::string();
  auto waveform = wavetableFront->getWaveformByName(name);
  if (!waveform) {
    errorMessage(ErrorMessages::format(ErrorMessageT::noWaveformNamed, name), currentLine);
    return result;
  }
  const int position = index.value.toInt();
  Signal& signal = waveform->signal;
  try {
    wavetableFront->loadWaveform(waveform);
    const uint64_t count = uint64_t{signal.channels} * signal.length;
    if (position < 0 || static_cast<uint64_t>(position) >= count) {
      errorMessage(errMsg[ErrorMessageT::arrayIndexOutOfRange], currentLine);
      return result;
    }
    zeroFillReserved(signal, budget);
  } catch (const WavetableException& e) {
    errorMessage(e.what(), currentLine);
    return result;
  }
  const auto at = static_cast<std::size_t>(position);
  if (at >= signal.samples.size()) {
    errorMessage(errMsg[ErrorMessageT::arrayIndexOutOfRange], currentLine);
    return result;
  }
  auto element = EvalResults::make();
  element->setValue(VarType::eWAVE, VarSubType::eVECT, Value(position));
  element->setWaveform(waveform);
  result->setElement(std::move(element));
  result->setValue(VarType::eCVAR, Value(signal.samples[at]));
  return result;
}

// What may stand as an argument of a call.
const Compiler::KindTable Compiler::argumentEvaluators = std::to_array<NodeEvaluator>({
    &Compiler::evalCommand,       // eCOMMAND
    nullptr,                      // eFUNCTION
    &Compiler::evalFunctionCall,  // eFUNCTIONCALL
    &Compiler::evalVariable,      // eVARIABLE
    &Compiler::evalOperation,     // eOPERATOR
    &Compiler::evalArray,         // eARRAY
    nullptr,                      // eARGLIST
    nullptr,                      // eDECLLIST
    nullptr,                      // ePARAMLIST
    nullptr,                      // eSTMTLIST
    nullptr,                      // eLABEL
    nullptr,                      // eVARIABLETYPE
    &Compiler::evalLiteral,       // eVALUE
});

// Neither counts depth nor polls cancellation: the evaluations below do.
Compiler::EvalPtr Compiler::evalArg(const ExprPtr& node, const ScopePtr& scope) {
  if (!node) return nullptr;
  setLineNr(node->line);
  return dispatchOnKind(argumentEvaluators, node, scope, " should never appear in an argument list.");
}

Compiler::EvalPtr Compiler::evalArgList(const ExprPtr& node, const ScopePtr& scope) {
  // Beside the node each evaluates: its item, value and text joined into
  // the list, and handed to the call.
  WorkMeter::charge(WorkMeter::Work::arguments, WorkMeter::times(node->children.size(), workPrices::argument));
  EvalListBuilder list;
  for (const ExprPtr& item : node->children) {
    EvalPtr part = evalArg(item, scope);
    if (!part) {
      warningMessage(ErrorMessages::format(ErrorMessageT::brokenOrEmptyList, "argument"), -1);
      break;
    }
    list.append(std::move(part));
  }
  return list.finish();
}

}  // namespace vexor
