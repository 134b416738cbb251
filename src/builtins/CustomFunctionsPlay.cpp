// Plays and wave built-ins: wave index, prefetch, plain, indexed, auxiliary,
// DIO, link and trigger plays, zero and hold plays, rate, precompensation
// and lock. Each handler still to be built refuses after its core-kind check.
#include "builtins/CustomFunctions.h"

namespace vexor {

using EvalPtr = CustomFunctions::EvalPtr;

EvalPtr CustomFunctions::assignWaveIndex(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("assignWaveIndex", 0x37);
  notSupportedYet("assignWaveIndex");
}

EvalPtr CustomFunctions::prefetch(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("prefetch", 0x02);
  notSupportedYet("prefetch");
}

EvalPtr CustomFunctions::prefetchIndexed(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("prefetchIndexed", 0x00);
  notSupportedYet("prefetchIndexed");
}

EvalPtr CustomFunctions::playWave(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("playWave", 0x37);
  notSupportedYet("playWave");
}

EvalPtr CustomFunctions::playWaveNow(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("playWaveNow", 0x05);
  notSupportedYet("playWaveNow");
}

EvalPtr CustomFunctions::playWaveIndexed(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("playWaveIndexed", 0x05);
  notSupportedYet("playWaveIndexed");
}

EvalPtr CustomFunctions::playWaveIndexedNow(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("playWaveIndexedNow", 0x05);
  notSupportedYet("playWaveIndexedNow");
}

EvalPtr CustomFunctions::playAuxWave(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("playAuxWave", 0x05);
  notSupportedYet("playAuxWave");
}

EvalPtr CustomFunctions::playAuxWaveIndexed(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("playAuxWaveIndexed", 0x05);
  notSupportedYet("playAuxWaveIndexed");
}

EvalPtr CustomFunctions::playDIOWave(const Arguments&, const ScopePtr&) {
  applyExternalTriggerRule(ExternalTriggerKind::DIO);
  checkFunctionSupported("playDIOWave", 0x05);
  notSupportedYet("playDIOWave");
}

EvalPtr CustomFunctions::playWaveDIO(const Arguments&, const ScopePtr&) {
  applyExternalTriggerRule(ExternalTriggerKind::DIO);
  checkFunctionSupported("playWaveDIO", 0x32);
  notSupportedYet("playWaveDIO");
}

EvalPtr CustomFunctions::playWaveTlink(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("playWaveTlink", 0x32);
  applyExternalTriggerRule(ExternalTriggerKind::Tlink);
  notSupportedYet("playWaveTlink");
}

EvalPtr CustomFunctions::playWaveDigTrigger(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("playWaveDigTrigger", 0x02);
  notSupportedYet("playWaveDigTrigger");
}

EvalPtr CustomFunctions::playZero(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("playZero", 0x3F);
  notSupportedYet("playZero");
}

EvalPtr CustomFunctions::playHold(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("playHold", 0x32);
  notSupportedYet("playHold");
}

EvalPtr CustomFunctions::setRate(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("setRate", 0x05);
  notSupportedYet("setRate");
}

EvalPtr CustomFunctions::setPrecompClear(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("setPrecompClear", 0x02);
  notSupportedYet("setPrecompClear");
}

EvalPtr CustomFunctions::setWaveDIO(const Arguments&, const ScopePtr&) {
  applyExternalTriggerRule(ExternalTriggerKind::DIO);
  checkFunctionSupported("setWaveDIO", 0x02);
  notSupportedYet("setWaveDIO");
}

EvalPtr CustomFunctions::lock(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("lock", 0x05);
  notSupportedYet("lock");
}

EvalPtr CustomFunctions::unlock(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("unlock", 0x05);
  notSupportedYet("unlock");
}

}  // namespace vexor
