// Waits, triggers and timing. Each handler still to be built refuses after
// its core-kind check.
#include "builtins/CustomFunctions.h"

namespace vexor {

using EvalPtr = CustomFunctions::EvalPtr;

EvalPtr CustomFunctions::wait(const Arguments&, const ScopePtr&) {
  notSupportedYet("wait");
}

EvalPtr CustomFunctions::waitWave(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("waitWave", 0x37);
  notSupportedYet("waitWave");
}

EvalPtr CustomFunctions::waitTrigger(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("waitTrigger", 0x05);
  notSupportedYet("waitTrigger");
}

EvalPtr CustomFunctions::waitAnaTrigger(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("waitAnaTrigger", 0x05);
  notSupportedYet("waitAnaTrigger");
}

EvalPtr CustomFunctions::waitDigTrigger(const Arguments&, const ScopePtr&) {
  notSupportedYet("waitDigTrigger");
}

EvalPtr CustomFunctions::waitDIOTrigger(const Arguments&, const ScopePtr&) {
  applyExternalTriggerRule(ExternalTriggerKind::DIO);
  notSupportedYet("waitDIOTrigger");
}

EvalPtr CustomFunctions::waitTlinkTrigger(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("waitTlinkTrigger", 0x3E);
  applyExternalTriggerRule(ExternalTriggerKind::Tlink);
  notSupportedYet("waitTlinkTrigger");
}

EvalPtr CustomFunctions::waitCntTrigger(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("waitCntTrigger", 0x02);
  notSupportedYet("waitCntTrigger");
}

EvalPtr CustomFunctions::waitDemodOscPhase(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("waitDemodOscPhase", 0x01);
  notSupportedYet("waitDemodOscPhase");
}

EvalPtr CustomFunctions::waitSineOscPhase(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("waitSineOscPhase", 0x32);
  notSupportedYet("waitSineOscPhase");
}

EvalPtr CustomFunctions::waitTimestamp(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("waitTimestamp", 0x02);
  notSupportedYet("waitTimestamp");
}

EvalPtr CustomFunctions::waitDemodSample(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("waitDemodSample", 0x01);
  notSupportedYet("waitDemodSample");
}

EvalPtr CustomFunctions::waitPlayQueueEmpty(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("waitPlayQueueEmpty", 0x02);
  notSupportedYet("waitPlayQueueEmpty");
}

EvalPtr CustomFunctions::setTrigger(const Arguments&, const ScopePtr&) {
  notSupportedYet("setTrigger");
}

EvalPtr CustomFunctions::getTrigger(const Arguments&, const ScopePtr&) {
  notSupportedYet("getTrigger");
}

EvalPtr CustomFunctions::getAnaTrigger(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("getAnaTrigger", 0x05);
  notSupportedYet("getAnaTrigger");
}

EvalPtr CustomFunctions::getDigTrigger(const Arguments&, const ScopePtr&) {
  notSupportedYet("getDigTrigger");
}

EvalPtr CustomFunctions::now(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("now", 0x05);
  notSupportedYet("now");
}

EvalPtr CustomFunctions::at(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("at", 0x05);
  notSupportedYet("at");
}

EvalPtr CustomFunctions::sync(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("sync", 0x37);
  notSupportedYet("sync");
}

}  // namespace vexor
