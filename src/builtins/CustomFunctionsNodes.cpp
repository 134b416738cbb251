// Instrument node writes, oscillator phase, frequency and sweep. Each
// handler still to be built refuses after its core-kind check.
#include "builtins/CustomFunctions.h"

namespace vexor {

using EvalPtr = CustomFunctions::EvalPtr;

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
