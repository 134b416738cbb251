// Waits, triggers and timing. Each handler still to be built refuses after
// its core-kind check.
#include "builtins/CustomFunctions.h"

#include "builtins/BuiltinEmitter.h"
#include "builtins/CustomFunctionsException.h"
#include "device/AWGCompilerConfig.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "ir/Node.h"

namespace vexor {

using EvalPtr = CustomFunctions::EvalPtr;

namespace {

// Addresses of the core that the waits write.
constexpr uint32_t waitCyclesAddress = 105;      // cycle count of a second-generation timed wait
constexpr uint32_t callWaitCyclesAddress = 111;  // wait cycles given to a feedback read, link play
                                                 // or table entry

bool isConstant(const EvalResultValue& v) {
  return v.varType == VarType::eCONST || v.varType == VarType::eCVAR;
}

// Core kinds 2, 8, 16 and 32 wait through stores; 1 and 4 through wtrig.
bool isSecondGeneration(AwgDeviceType kind) { return !inMask(0x05, kind); }

}  // namespace

// --- Helpers shared with other handlers -------------------------------------

// The placeholder's node joins the result's program-flow chain, so that the
// planner finds it and fills in the synchronisation sequence.
EvalPtr CustomFunctions::addSyncCommand(const EvalPtr& result, const ScopePtr&) {
  if (config.deviceType == AwgDeviceType::Kaltor) {
    result->addAssembler(asmCommands->asmSyncKaltor());
  } else if (config.deviceType == AwgDeviceType::Doravi) {
    AsmList::Asm entry = asmCommands->asmSyncPlaceholderDoravi();
    if (result->node) {
      Node::last(result->node)->next = entry.node;
    } else {
      result->node = entry.node;
    }
    result->addAssembler(entry);
  }
  return result;
}

// A var gives its own register; a constant is loaded into a fresh one. Any
// other kind of value (a text, a wave) has no cycle count and is refused
// rather than read as a number.
EvalPtr CustomFunctions::setWaitCyclesReg(const Arguments& arguments, const EvalPtr& result,
                                          const ScopePtr&, const std::string& name) {
  if (!isSecondGeneration(config.deviceType) || arguments.size() != 2) return result;
  const EvalResultValue& cycles = arguments[1];
  BuiltinEmitter emit(*asmCommands, *result);
  AsmRegister source;
  if (cycles.varType == VarType::eVAR) {
    source = cycles.reg;
  } else if (isConstant(cycles)) {
    source = BuiltinEmitter::fresh();
    emit.load(source, cycles.value);
  } else {
    VX_THROW(CustomFunctionsException(
        ErrorMessages::format(ErrorMessageT::expectsVarOrConstArgument, name)));
  }
  emit.store(source, callWaitCyclesAddress);
  return result;
}

EvalPtr CustomFunctions::addWaitCycles(int32_t cycles, const EvalPtr& result, const ScopePtr&) {
  BuiltinEmitter emit(*asmCommands, *result);
  const AsmRegister r = BuiltinEmitter::fresh();
  emit.load(r, cycles);
  emit.store(r, waitCyclesAddress);
  return result;
}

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
