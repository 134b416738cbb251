// Digital I/O, link data, feedback, sequencer id, user registers, counters,
// readout, table entries and the pseudo-random generator. Each handler still
// to be built refuses after its core-kind check.
#include "builtins/CustomFunctions.h"

namespace vexor {

using EvalPtr = CustomFunctions::EvalPtr;

EvalPtr CustomFunctions::setDIO(const Arguments&, const ScopePtr&) {
  applyExternalTriggerRule(ExternalTriggerKind::DIO);
  notSupportedYet("setDIO");
}

EvalPtr CustomFunctions::getDIO(const Arguments&, const ScopePtr&) {
  applyExternalTriggerRule(ExternalTriggerKind::DIO);
  notSupportedYet("getDIO");
}

EvalPtr CustomFunctions::getDIOTriggered(const Arguments&, const ScopePtr&) {
  applyExternalTriggerRule(ExternalTriggerKind::DIO);
  notSupportedYet("getDIOTriggered");
}

EvalPtr CustomFunctions::getTlinkData(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("getTlinkData", 0x3E);
  applyExternalTriggerRule(ExternalTriggerKind::Tlink);
  notSupportedYet("getTlinkData");
}

EvalPtr CustomFunctions::getFeedback(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("getFeedback", 0x3E);
  applyExternalTriggerRule(ExternalTriggerKind::Tlink);
  notSupportedYet("getFeedback");
}

EvalPtr CustomFunctions::setID(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("setID", 0x37);
  notSupportedYet("setID");
}

EvalPtr CustomFunctions::setUserReg(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("setUserReg", 0x3F);
  notSupportedYet("setUserReg");
}

EvalPtr CustomFunctions::getUserReg(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("getUserReg", 0x3F);
  notSupportedYet("getUserReg");
}

EvalPtr CustomFunctions::getSweeperLength(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("getSweeperLength", 0x05);
  notSupportedYet("getSweeperLength");
}

EvalPtr CustomFunctions::getCnt(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("getCnt", 0x02);
  notSupportedYet("getCnt");
}

EvalPtr CustomFunctions::waitQAResultTrigger(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("waitQAResultTrigger", 0x04);
  notSupportedYet("waitQAResultTrigger");
}

EvalPtr CustomFunctions::getQAResult(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("getQAResult", 0x04);
  notSupportedYet("getQAResult");
}

EvalPtr CustomFunctions::startQAResult(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("startQAResult", 0x04);
  notSupportedYet("startQAResult");
}

EvalPtr CustomFunctions::startQAMonitor(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("startQAMonitor", 0x04);
  notSupportedYet("startQAMonitor");
}

EvalPtr CustomFunctions::executeTableEntry(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("executeTableEntry", 0x32);
  notSupportedYet("executeTableEntry");
}

EvalPtr CustomFunctions::setPRNGSeed(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("setPRNGSeed", 0x32);
  notSupportedYet("setPRNGSeed");
}

EvalPtr CustomFunctions::getPRNGValue(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("getPRNGValue", 0x32);
  notSupportedYet("getPRNGValue");
}

EvalPtr CustomFunctions::setPRNGRange(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("setPRNGRange", 0x32);
  notSupportedYet("setPRNGRange");
}

EvalPtr CustomFunctions::startQA(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("startQA", 0x0C);
  notSupportedYet("startQA");
}

EvalPtr CustomFunctions::resetRTLoggerTimestamp(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("resetRTLoggerTimestamp", 0x36);
  notSupportedYet("resetRTLoggerTimestamp");
}

}  // namespace vexor
