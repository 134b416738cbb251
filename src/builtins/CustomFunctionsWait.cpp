// Waits, triggers and timing: waits for cycles, for the end of a play, for a
// trigger source, an oscillator phase or a point in time; the trigger word;
// the synchronisation of the cores. The first generation (core kinds 1 and
// 4) waits with wtrig on trigger bits; the second (2, 8, 16, 32) with one
// store per trigger source and timed waits through a cycle register.
#include "builtins/CustomFunctions.h"

#include "builtins/BuiltinEmitter.h"
#include "builtins/BuiltinSupport.h"
#include "builtins/CustomFunctionsException.h"
#include "builtins/CustomFunctionsValueException.h"
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "frontend/Expression.h"
#include "ir/Node.h"

#include <optional>
#include <string>

namespace vexor {

using EvalPtr = CustomFunctions::EvalPtr;
using namespace builtin;

namespace {

// Addresses of the core that these built-ins write.
constexpr uint32_t timedWaitAddress = 26;        // remaining cycles, first generation
constexpr uint32_t timestampWaitAddress = 27;
constexpr uint32_t nowAddress = 28;
constexpr uint32_t atAddress = 29;               // the time to wait for
constexpr uint32_t waitCyclesAddress = 105;      // cycle count of a second-generation timed wait
constexpr uint32_t callWaitCyclesAddress = 111;  // wait cycles given to a feedback read, link play
                                                 // or table entry

// Core kinds 2, 8, 16 and 32 wait through stores; 1 and 4 through wtrig.
bool isSecondGeneration(AwgDeviceType kind) { return !inMask(0x05, kind); }

// Message 214: the index given is not one of `allowed`.
[[noreturn]] void refuseIndex(const std::string& name, const char* allowed) {
  refuse(ErrorMessageT::indexMustBe, name, allowed);
}
[[noreturn]] void refuseIndexValue(const std::string& name, const char* allowed) {
  refuseArgument(0, ErrorMessageT::indexMustBe, name, allowed);
}

// The predefined constant `prefix` + n + `suffix` for n in [first, last];
// nothing for another n.
std::optional<Value> numberedConstant(Resources& scope, const std::string& prefix, int32_t n,
                                      int32_t first, int32_t last, const std::string& suffix = "") {
  if (n < first || n > last) return std::nullopt;
  return predefined(scope, prefix + std::to_string(n) + suffix);
}

// A run-time result in `reg`.
EvalPtr varResult(AsmRegister reg) {
  auto result = EvalResults::make();
  result->setValue(VarType::eVAR, static_cast<int>(reg));
  return result;
}

// Second generation: the one store that waits on trigger source `index`.
void waitOnSource(BuiltinEmitter& emit, const Value& index) {
  emit.add(emit.asmCommands().asmWtrigLSPlaceholder(index.toInt()));
}

// First generation: r ← mask; wtrig r, r (all mask bits set).
void waitOnBits(BuiltinEmitter& emit, const Value& mask) {
  const AsmRegister r = BuiltinEmitter::fresh();
  emit.load(r, mask);
  emit.add(emit.asmCommands().wtrig(r, r));
}

void refuseArguments(const CustomFunctions::Arguments& args, const std::string& name) {
  if (!args.empty()) refuse(ErrorMessageT::functionExpectsNoArguments, name);
}

// The one argument of a built-in that takes a single constant.
const EvalResultValue& singleConstant(const CustomFunctions::Arguments& args,
                                      const std::string& name) {
  if (args.size() != 1 || !isConstant(args[0])) refuse(ErrorMessageT::functionExpectsConst, name);
  return args[0];
}

// The trigger word masked, folded to 1 when any selected bit is set.
EvalPtr readTriggerBits(const AsmCommands& commands, const Value& mask,
                        const std::string& labelPrefix) {
  const AsmRegister read = BuiltinEmitter::fresh();
  const AsmRegister maskReg = BuiltinEmitter::fresh();
  auto result = varResult(read);
  BuiltinEmitter emit(commands, *result);
  emit.load(maskReg, mask);
  emit.add(commands.ltrig(read));
  emit.add(commands.andr(read, maskReg));
  const std::string zero = Resources::newLabel(labelPrefix);
  emit.add(commands.brz(read, zero, false));
  emit.add(commands.asmOne(read));
  emit.add(commands.asmLabel(zero));
  return result;
}

}  // namespace

// --- Helpers shared with other handlers -------------------------------------

// The placeholder's node joins the end of the result's program-flow chain, so
// that the planner finds it and fills in the synchronisation sequence.
EvalPtr CustomFunctions::addSyncCommand(const EvalPtr& result, const ScopePtr&) {
  if (config.deviceType == AwgDeviceType::Kaltor) {
    result->addAssembler(asmCommands->asmSyncKaltor());
  } else if (config.deviceType == AwgDeviceType::Doravi) {
    AsmList::Asm entry = asmCommands->asmSyncPlaceholderDoravi();
    result->chain.append(entry.node);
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
    refuse(ErrorMessageT::expectsVarOrConstArgument, name);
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

// --- Cycle waits ------------------------------------------------------------

EvalPtr CustomFunctions::wait(const Arguments& args, const ScopePtr& scope) {
  if (args.size() != 1) refuse(ErrorMessageT::functionExpectsSingleValue, "wait");
  const EvalResultValue& cycles = args[0];
  auto result = voidResult();
  if (isParameter(cycles)) return result;
  if (cycles.subType == VarSubType::eBOOL) {
    warningCallback(ErrorMessages::format(ErrorMessageT::logicalValueAsCycleCount, "wait"));
  }
  BuiltinEmitter emit(*asmCommands, *result);
  const bool secondGeneration = isSecondGeneration(config.deviceType);
  if (cycles.varType == VarType::eVAR) {
    if (secondGeneration) {
      emit.store(cycles.reg, waitCyclesAddress);
    } else {
      const AsmRegister trigger = BuiltinEmitter::fresh();
      emit.load(trigger, predefined(*scope, "AWG_WAIT_TRIGGER"));
      emit.store(cycles.reg, timedWaitAddress);
      emit.add(asmCommands->wtrig(trigger, trigger));
    }
    return result;
  }
  if (!isConstant(cycles)) refuse(ErrorMessageT::functionExpectsSingleValue, "wait");
  const double x = cycles.value.toDouble();
  if (x < 0) {
    VX_THROW(CustomFunctionsValueException(errMsg[ErrorMessageT::waitExpectsPositive], 0));
  }
  if (secondGeneration) {
    if (!(x >= 0)) return result;  // NaN waits nothing
    emit.expect(2);
    const AsmRegister r = BuiltinEmitter::fresh();
    emit.load(r, cycles.value.toInt());
    emit.store(r, waitCyclesAddress);
    return result;
  }
  // The timed-wait sequence itself takes the overhead: a count within it
  // becomes that many nops.
  const uint32_t overhead = deviceConstants.waitOverhead;
  if (overhead >= x) {
    for (int32_t i = 0; i < cycles.value.toInt(); ++i) emit.add(asmCommands->nop());
    return result;
  }
  const AsmRegister trigger = BuiltinEmitter::fresh();
  const AsmRegister remaining = BuiltinEmitter::fresh();
  emit.load(trigger, predefined(*scope, "AWG_WAIT_TRIGGER"));
  // In 32 unsigned bits: a count from 2^31 reads as a negative integer, and
  // the subtraction must wrap rather than overflow.
  const uint32_t left = static_cast<uint32_t>(cycles.value.toInt()) - overhead;
  emit.load(remaining, static_cast<int32_t>(left));
  emit.store(remaining, timedWaitAddress);
  emit.add(asmCommands->wtrig(trigger, trigger));
  return result;
}

EvalPtr CustomFunctions::waitWave(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("waitWave", 0x37);
  refuseArguments(args, "waitWave");
  auto result = voidResult();
  result->addAssembler(asmCommands->wwvf());
  return result;
}

EvalPtr CustomFunctions::waitPlayQueueEmpty(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("waitPlayQueueEmpty", 0x02);
  refuseArguments(args, "waitPlayQueueEmpty");
  auto result = voidResult();
  result->addAssembler(asmCommands->wwvfq());
  return result;
}

// --- Waits on a trigger source ----------------------------------------------

EvalPtr CustomFunctions::waitTrigger(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("waitTrigger", 0x05);
  if (args.size() != 2 || !isConstant(args[0]) || !isConstant(args[1])) {
    refuse(ErrorMessageT::functionExpectsConstConst, "waitTrigger");
  }
  auto result = voidResult();
  BuiltinEmitter emit(*asmCommands, *result);
  const AsmRegister mask = BuiltinEmitter::fresh();
  emit.load(mask, args[0].value);
  if (args[0].value.toInt() == args[1].value.toInt()) {
    emit.add(asmCommands->wtrig(mask, mask));
  } else {
    const AsmRegister value = BuiltinEmitter::fresh();
    emit.load(value, args[1].value);
    emit.add(asmCommands->wtrig(mask, value));
  }
  return result;
}

EvalPtr CustomFunctions::waitAnaTrigger(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("waitAnaTrigger", 0x05);
  if (args.size() != 2 || !isConstant(args[0]) || !isConstant(args[1])) {
    refuse(ErrorMessageT::functionExpectsConstConst, "waitAnaTrigger");
  }
  auto result = voidResult();
  const std::optional<Value> mask =
      numberedConstant(*scope, "AWG_ANA_TRIGGER", args[0].value.toInt(), 1, 2);
  if (!mask) {
    if (isParameter(args[0])) return result;
    refuseIndex("waitAnaTrigger", "1 or 2");
  }
  BuiltinEmitter emit(*asmCommands, *result);
  const AsmRegister maskReg = BuiltinEmitter::fresh();
  const AsmRegister levelReg = BuiltinEmitter::fresh();
  emit.load(maskReg, *mask);
  emit.load(levelReg, args[1].value.toBool() ? *mask : Value(0));
  emit.add(asmCommands->wtrig(maskReg, levelReg));
  return result;
}

// A parameter of a function checked at its definition reads 0: it is not
// checked, and the call emits nothing (on both generations).
EvalPtr CustomFunctions::waitDigTrigger(const Arguments& args, const ScopePtr& scope) {
  const bool secondGeneration = isSecondGeneration(config.deviceType);
  if (secondGeneration) {
    if (args.size() != 1) refuse(ErrorMessageT::functionExpectsConst, "waitDigTrigger");
    if (!isConstant(args[0])) refuse(ErrorMessageT::functionExpectsConstConst, "waitDigTrigger");
  } else if (args.size() != 2 || !isConstant(args[0]) || !isConstant(args[1])) {
    refuse(ErrorMessageT::functionExpectsConstConst, "waitDigTrigger");
  }
  auto result = voidResult();
  const int32_t input = args[0].value.toInt();
  if (input != 1 && input != 2) {
    if (isParameter(args[0])) return result;
    refuseIndex("waitDigTrigger", secondGeneration ? "either 1 or 2" : "1 or 2");
  }
  BuiltinEmitter emit(*asmCommands, *result);
  const std::string source = "AWG_DIG_TRIGGER" + std::to_string(input);
  if (secondGeneration) {
    waitOnSource(emit, predefined(*scope, source + "_INDEX"));
    return result;
  }
  const AsmRegister mask = BuiltinEmitter::fresh();
  emit.load(mask, predefined(*scope, source));
  emit.add(asmCommands->wtrig(mask, args[1].value.toBool() ? mask : BuiltinEmitter::zero()));
  return result;
}

EvalPtr CustomFunctions::waitDIOTrigger(const Arguments& args, const ScopePtr& scope) {
  applyExternalTriggerRule(ExternalTriggerKind::DIO);
  refuseArguments(args, "waitDIOTrigger");
  auto result = voidResult();
  BuiltinEmitter emit(*asmCommands, *result);
  if (isSecondGeneration(config.deviceType)) {
    waitOnSource(emit, predefined(*scope, "AWG_MAP_TRIGGER_INDEX"));
  } else {
    waitOnBits(emit, predefined(*scope, "AWG_MAP_TRIGGER"));
  }
  return result;
}

// Core kind 2 receives the link trigger on the mapping trigger; the musaro
// cores have a source of their own.
EvalPtr CustomFunctions::waitTlinkTrigger(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("waitTlinkTrigger", 0x3E);
  applyExternalTriggerRule(ExternalTriggerKind::Tlink);
  refuseArguments(args, "waitTlinkTrigger");
  auto result = voidResult();
  BuiltinEmitter emit(*asmCommands, *result);
  if (config.deviceType == AwgDeviceType::Pinvel) {
    waitOnBits(emit, predefined(*scope, "AWG_MAP_TRIGGER"));
  } else if (config.deviceType == AwgDeviceType::Kaltor) {
    waitOnSource(emit, predefined(*scope, "AWG_MAP_TRIGGER_INDEX"));
  } else {
    waitOnSource(emit, predefined(*scope, "AWG_TLINK_TRIGGER_INDEX"));
  }
  return result;
}

EvalPtr CustomFunctions::waitCntTrigger(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("waitCntTrigger", 0x02);
  if (args.size() != 1) refuse(ErrorMessageT::functionExpectsSingleValue, "waitCntTrigger");
  if (!isConstant(args[0])) refuse(ErrorMessageT::functionExpectsConstConst, "waitCntTrigger");
  const auto counter = static_cast<uint32_t>(args[0].value.toInt());
  if (counter > 1) refuseIndex("waitCntTrigger", "either 0 or 1");
  auto result = voidResult();
  BuiltinEmitter emit(*asmCommands, *result);
  waitOnSource(emit, predefined(*scope, "AWG_CNT_TRIGGER" + std::to_string(counter) + "_INDEX"));
  return result;
}

EvalPtr CustomFunctions::waitDemodOscPhase(const Arguments& args, const ScopePtr& scope) {
  const std::string name = "waitDemodOscPhase";
  checkFunctionSupported(name, 0x01);
  if (args.size() != 1 && args.size() != 2) refuse(ErrorMessageT::functionExpectsConst, name);
  if (args.size() == 2) {
    warningCallback("second argument to waitDemodOscPhase is deprecated and will be ignored");
  }
  if (!isConstant(args[0])) refuse(ErrorMessageT::functionExpectsConst, name);
  auto result = voidResult();
  const std::optional<Value> mask =
      numberedConstant(*scope, "AWG_DEMOD_TRIGGER", args[0].value.toInt(), 1, 8);
  if (!mask) {
    if (isParameter(args[0])) return result;
    refuseIndexValue(name, "between 1 and 8");
  }
  BuiltinEmitter emit(*asmCommands, *result);
  waitOnBits(emit, *mask);
  return result;
}

EvalPtr CustomFunctions::waitSineOscPhase(const Arguments& args, const ScopePtr& scope) {
  const std::string name = "waitSineOscPhase";
  checkFunctionSupported(name, 0x32);
  if (config.channelGrouping >= 2) {
    refuse(ErrorMessageT::unsupportedInChannelGrouping, name,
           config.getChannelGroupingModeString());
  }
  auto result = voidResult();
  BuiltinEmitter emit(*asmCommands, *result);
  if (config.deviceType != AwgDeviceType::Kaltor) {
    refuseArguments(args, name);
    waitOnSource(emit, predefined(*scope, "AWG_DEMOD_TRIGGER1_INDEX"));
    return result;
  }
  const EvalResultValue& sine = singleConstant(args, name);
  const std::optional<Value> index =
      numberedConstant(*scope, "AWG_DEMOD_TRIGGER", sine.value.toInt(), 1, 2, "_INDEX");
  if (!index) {
    if (isParameter(sine)) return result;
    refuseIndexValue(name, "1 or 2");
  }
  waitOnSource(emit, *index);
  return result;
}

// The core waits for the sample bit to rise and then to fall again.
EvalPtr CustomFunctions::waitDemodSample(const Arguments& args, const ScopePtr& scope) {
  const std::string name = "waitDemodSample";
  checkFunctionSupported(name, 0x01);
  const EvalResultValue& demodulator = singleConstant(args, name);
  auto result = voidResult();
  const std::optional<Value> mask =
      numberedConstant(*scope, "AWG_DEMODRATE_TRIGGER", demodulator.value.toInt(), 1, 8);
  if (!mask) {
    if (isParameter(demodulator)) return result;
    refuseIndexValue(name, "between 1 and 8");
  }
  BuiltinEmitter emit(*asmCommands, *result);
  const AsmRegister maskReg = BuiltinEmitter::fresh();
  const AsmRegister setReg = BuiltinEmitter::fresh();
  const AsmRegister clearReg = BuiltinEmitter::fresh();
  emit.load(maskReg, *mask);
  emit.load(setReg, *mask);
  emit.load(clearReg, 0);
  emit.add(asmCommands->wtrig(maskReg, setReg));
  emit.add(asmCommands->wtrig(maskReg, clearReg));
  return result;
}

EvalPtr CustomFunctions::waitTimestamp(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("waitTimestamp", 0x02);
  auto result = noValue();
  result->addAssembler(asmCommands->st(BuiltinEmitter::zero(), timestampWaitAddress));
  return result;
}

// --- The trigger word -------------------------------------------------------

EvalPtr CustomFunctions::setTrigger(const Arguments& args, const ScopePtr&) {
  if (args.size() != 1) refuse(ErrorMessageT::setTriggerArgument);
  auto result = voidResult();
  BuiltinEmitter emit(*asmCommands, *result);
  if (args[0].varType == VarType::eVAR) {
    emit.add(asmCommands->strig(args[0].reg));
  } else if (isConstant(args[0])) {
    const AsmRegister r = BuiltinEmitter::fresh();
    emit.load(r, args[0].value);
    emit.add(asmCommands->strig(r));
  } else {
    refuse(ErrorMessageT::setTriggerArgument);
  }
  return result;
}

EvalPtr CustomFunctions::getTrigger(const Arguments& args, const ScopePtr&) {
  const EvalResultValue& mask = singleConstant(args, "getTrigger");
  const AsmRegister read = BuiltinEmitter::fresh();
  const AsmRegister maskReg = BuiltinEmitter::fresh();
  auto result = varResult(read);
  BuiltinEmitter emit(*asmCommands, *result);
  emit.load(maskReg, mask.value);
  emit.add(asmCommands->ltrig(read));
  emit.add(asmCommands->andr(read, maskReg));
  return result;
}

EvalPtr CustomFunctions::getAnaTrigger(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("getAnaTrigger", 0x05);
  const EvalResultValue& input = singleConstant(args, "getAnaTrigger");
  if (isParameter(input)) return varResult(BuiltinEmitter::fresh());
  const std::optional<Value> mask =
      numberedConstant(*scope, "AWG_ANA_TRIGGER", input.value.toInt(), 1, 2);
  if (!mask) refuseIndex("getAnaTrigger", "1 or 2");
  return readTriggerBits(*asmCommands, *mask, "atzero");
}

// Core kind 2 has eight digital trigger inputs; inputs 3 to 8 continue the
// bits of inputs 1 and 2 (4 and 8) upwards, input n at bit n + 1.
EvalPtr CustomFunctions::getDigTrigger(const Arguments& args, const ScopePtr& scope) {
  const EvalResultValue& input = singleConstant(args, "getDigTrigger");
  if (isParameter(input)) return varResult(BuiltinEmitter::fresh());
  const int32_t n = input.value.toInt();
  std::optional<Value> mask = numberedConstant(*scope, "AWG_DIG_TRIGGER", n, 1, 2);
  if (config.deviceType == AwgDeviceType::Kaltor) {
    if (n < 1 || n > 8) refuseIndex("getDigTrigger", "between 1 and 8");
    if (!mask) mask = Value(static_cast<int32_t>(1u << (n + 1)));
  } else if (!mask) {
    refuseIndex("getDigTrigger", "1 or 2");
  }
  return readTriggerBits(*asmCommands, *mask, "dtzero");
}

// --- Timing and synchronisation ---------------------------------------------

EvalPtr CustomFunctions::now(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("now", 0x05);
  refuseArguments(args, "now");
  auto result = noValue();
  result->addAssembler(asmCommands->st(BuiltinEmitter::zero(), nowAddress));
  return result;
}

// No sign check: the time is the core's unsigned clock value.
EvalPtr CustomFunctions::at(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("at", 0x05);
  if (args.size() != 1) refuse(ErrorMessageT::functionExpectsSingleValue, "at");
  const EvalResultValue& time = args[0];
  if (time.subType == VarSubType::eBOOL) {
    warningCallback(ErrorMessages::format(ErrorMessageT::logicalValueAsCycleCount, "at"));
  }
  auto result = noValue();
  BuiltinEmitter emit(*asmCommands, *result);
  if (time.varType == VarType::eVAR) {
    emit.store(time.reg, atAddress);
  } else if (isConstant(time)) {
    const AsmRegister r = BuiltinEmitter::fresh();
    emit.load(r, time.value);
    emit.store(r, atAddress);
  } else {
    refuse(ErrorMessageT::functionExpectsSingleValue, "at");
  }
  waitOnBits(emit, predefined(*scope, "AWG_TIME_TRIGGER"));
  return result;
}

EvalPtr CustomFunctions::sync(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("sync", 0x37);
  refuseArguments(args, "sync");
  return addSyncCommand(voidResult(), scope);
}

}  // namespace vexor
