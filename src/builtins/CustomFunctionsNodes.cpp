// Instrument node writes, oscillator phase, frequency and sweep. Each
// handler still to be built refuses after its core-kind check.
#include "builtins/CustomFunctions.h"

#include "builtins/CustomFunctionsValueException.h"
#include "device/AWGCompilerConfig.h"
#include "device/NodeMap.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"

namespace vexor {

using EvalPtr = CustomFunctions::EvalPtr;

// --- Node lookup and the record of accessed nodes ---------------------------

void CustomFunctions::initNodeMap() {
  if (!nodeMap) nodeMap = nodeMapFor(config.deviceType);
}

// Core kind 0 has no map, so every lookup fails there.
NodeMapItem CustomFunctions::lookupNode(const std::string& path) {
  initNodeMap();
  std::optional<NodeMapItem> item = nodeMap ? nodeMap->retrieve(path) : std::nullopt;
  if (!item) {
    VX_THROW(CustomFunctionsValueException(
        ErrorMessages::format(ErrorMessageT::unknownNode, path), 0));
  }
  return std::move(*item);
}

void CustomFunctions::addNodeAccess(const NodeMapItem& item, AccessMode mode) {
  if (!keepsRecords()) return;
  nodeAccessModes[item].insert(mode);
  if (nodeIndex.emplace(item, static_cast<uint32_t>(nodeAccessList.size())).second) {
    nodeAccessList.push_back(item);
  }
}

EvalPtr CustomFunctions::setInt(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("setInt", 0x07);
  notSupportedYet("setInt");
}

EvalPtr CustomFunctions::setDouble(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("setDouble", 0x07);
  notSupportedYet("setDouble");
}

EvalPtr CustomFunctions::resetOscPhase(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("resetOscPhase", 0x3E);
  notSupportedYet("resetOscPhase");
}

EvalPtr CustomFunctions::setSinePhase(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("setSinePhase", 0x32);
  notSupportedYet("setSinePhase");
}

EvalPtr CustomFunctions::incrementSinePhase(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("incrementSinePhase", 0x32);
  notSupportedYet("incrementSinePhase");
}

EvalPtr CustomFunctions::configFreqSweep(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("configFreqSweep", 0x38);
  notSupportedYet("configFreqSweep");
}

EvalPtr CustomFunctions::setSweepStep(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("setSweepStep", 0x38);
  notSupportedYet("setSweepStep");
}

EvalPtr CustomFunctions::setOscFreq(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("setOscFreq", 0x38);
  notSupportedYet("setOscFreq");
}

}  // namespace vexor
