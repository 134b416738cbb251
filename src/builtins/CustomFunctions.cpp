// The built-in table itself: the registry of names, the dispatch of a call,
// and the checks every handler shares.
#include "builtins/CustomFunctions.h"

#include "builtins/CustomFunctionsException.h"
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "device/NodeMap.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "frontend/MathCompiler.h"
#include "wavegen/NameTable.h"
#include "wavegen/WaveformGenerator.h"
#include "waveforms/WavetableFront.h"

#include <algorithm>
#include <array>

namespace vexor {

// Makes a site the running call for as long as the call runs, so that
// handlers can ask keepsRecords() and callLine(); restores the outer one.
class CustomFunctions::ActiveCall {
 public:
  ActiveCall(CustomFunctions& table, CallSite site, const ScopePtr& scope)
      : table(table), outer(table.activeCall) {
    site.dryRun = site.dryRun || (scope && inDryRun(*scope));
    table.activeCall = site;
  }
  ~ActiveCall() { table.activeCall = outer; }
  ActiveCall(const ActiveCall&) = delete;
  ActiveCall& operator=(const ActiveCall&) = delete;

 private:
  CustomFunctions& table;
  CallSite outer;
};

CustomFunctions::CustomFunctions(const AWGCompilerConfig& config,
                                 const DeviceConstants& deviceConstants,
                                 std::shared_ptr<WavetableFront> wavetableFront,
                                 std::shared_ptr<WaveformGenerator> waveformGenerator,
                                 std::shared_ptr<AsmCommands> asmCommands,
                                 WarningCallback warningCallback)
    : config(config),
      deviceConstants(deviceConstants),
      deviceType(config.deviceType),
      wavetableFront(std::move(wavetableFront)),
      scratchWavetableFront(std::make_shared<WavetableFront>(
          deviceConstants, config.memoryOffset, static_cast<std::size_t>(config.waveCacheSize),
          config.waveCacheDir)),
      waveformGenerator(std::move(waveformGenerator)),
      asmCommands(std::move(asmCommands)),
      mathCompiler(std::make_unique<MathCompiler>()),
      warningCallback(std::move(warningCallback)) {}

CustomFunctions::~CustomFunctions() = default;

// What the table knows of one name, found with one lookup per call.
struct CustomFunctions::Builtin {
  Handler handler;
  // A deprecated name: the names its warning offers instead (the second
  // may be null).
  std::array<const char*, 2> instead{};
  // The built-in cannot work in FIFO play mode.
  bool refusedInFifoMode = false;
};

// The 77 names; five are aliases of another name's handler. Names match
// exactly, letter case included.
const CustomFunctions::Builtin* CustomFunctions::findBuiltin(const std::string& name) {
  using C = CustomFunctions;
  static const NameTable<Builtin> registry = {
      {"setDIO", {&C::setDIO}},
      {"getDIO", {&C::getDIO}},
      {"getDIOTriggered", {&C::getDIOTriggered}},
      {"getTlinkData", {&C::getTlinkData, {"getFeedback"}}},
      {"getFeedback", {&C::getFeedback}},
      {"setID", {&C::setID}},
      {"setReadoutRegisterAddress", {&C::setID, {"startQA"}}},
      {"setSeqIndex", {&C::setID}},
      {"assignWaveIndex", {&C::assignWaveIndex}},
      {"prefetch", {&C::prefetch}},
      {"prefetchIndexed", {&C::prefetchIndexed, {}, true}},
      {"playWave", {&C::playWave}},
      {"playWaveNow", {&C::playWaveNow, {}, true}},
      {"playWaveIndexed", {&C::playWaveIndexed, {}, true}},
      {"playWaveIndexedNow", {&C::playWaveIndexedNow, {}, true}},
      {"playAuxWave", {&C::playAuxWave}},
      {"playAuxWaveIndexed", {&C::playAuxWaveIndexed}},
      {"playDIOWave", {&C::playDIOWave, {}, true}},
      {"playWaveDIO", {&C::playWaveDIO}},
      {"playWaveTlink", {&C::playWaveTlink, {"executeTableEntry"}}},
      {"playWaveDigTrigger", {&C::playWaveDigTrigger}},
      {"playZero", {&C::playZero}},
      {"playHold", {&C::playHold}},
      {"wait", {&C::wait}},
      {"waitWave", {&C::waitWave}},
      {"waitTrigger", {&C::waitTrigger}},
      {"waitAnaTrigger", {&C::waitAnaTrigger}},
      {"waitDigTrigger", {&C::waitDigTrigger}},
      {"waitDIOTrigger", {&C::waitDIOTrigger}},
      {"waitTlinkTrigger", {&C::waitTlinkTrigger}},
      {"waitCntTrigger", {&C::waitCntTrigger}},
      {"waitOscPhaseOfDemod", {&C::waitDemodOscPhase, {"waitDemodOscPhase"}}},
      {"waitDemodOscPhase", {&C::waitDemodOscPhase}},
      {"waitSineOscPhase", {&C::waitSineOscPhase}},
      {"waitTimestamp", {&C::waitTimestamp}},
      {"resetOscPhase", {&C::resetOscPhase}},
      {"setSinePhase", {&C::setSinePhase}},
      {"incrementSinePhase", {&C::incrementSinePhase}},
      {"waitDemodSample", {&C::waitDemodSample}},
      {"waitPlayQueueEmpty", {&C::waitPlayQueueEmpty}},
      {"setTrigger", {&C::setTrigger}},
      {"getTrigger", {&C::getTrigger, {"getDigTrigger", "getAnaTrigger"}}},
      {"getAnaTrigger", {&C::getAnaTrigger}},
      {"getDigTrigger", {&C::getDigTrigger}},
      {"setInt", {&C::setInt}},
      {"setDouble", {&C::setDouble}},
      {"randomSeed", {&C::randomSeed}},
      {"generate", {&C::generate}},
      {"setUser", {&C::setUserReg, {"setUserReg"}}},
      {"getUser", {&C::getUserReg, {"getUserReg"}}},
      {"setUserReg", {&C::setUserReg}},
      {"getUserReg", {&C::getUserReg}},
      {"getSweeperLength", {&C::getSweeperLength}},
      {"setRate", {&C::setRate}},
      {"setPrecompClear", {&C::setPrecompClear}},
      {"setWaveDIO", {&C::setWaveDIO}},
      {"now", {&C::now}},
      {"at", {&C::at}},
      {"error", {&C::error}},
      {"info", {&C::info}},
      {"lock", {&C::lock}},
      {"unlock", {&C::unlock}},
      {"sync", {&C::sync}},
      {"getCnt", {&C::getCnt}},
      {"waitQAResultTrigger", {&C::waitQAResultTrigger}},
      {"getQAResult", {&C::getQAResult}},
      {"startQAResult", {&C::startQAResult, {"startQA"}}},
      {"startQAMonitor", {&C::startQAMonitor, {"startQA"}}},
      {"executeTableEntry", {&C::executeTableEntry}},
      {"setPRNGSeed", {&C::setPRNGSeed}},
      {"getPRNGValue", {&C::getPRNGValue}},
      {"setPRNGRange", {&C::setPRNGRange}},
      {"startQA", {&C::startQA}},
      {"resetRTLoggerTimestamp", {&C::resetRTLoggerTimestamp}},
      {"configFreqSweep", {&C::configFreqSweep}},
      {"setSweepStep", {&C::setSweepStep}},
      {"setOscFreq", {&C::setOscFreq}},
  };
  return registry.find(name);
}

// The table is made when the library is loaded, not in the first compile:
// that compile would otherwise count its memory and time, and a program
// would count differently in a process's first compile than in its later
// ones.
const bool CustomFunctions::tableMade = findBuiltin("") == nullptr;

const CustomFunctions::Builtin* CustomFunctions::findBuiltinRecent(const std::string& name) {
  for (std::size_t i = 0; i < recentBuiltinCount; ++i) {
    if (recentBuiltins[i].name == name) return recentBuiltins[i].builtin;
  }
  const Builtin* found = findBuiltin(name);
  // The oldest name makes room; the others move down one place.
  if (recentBuiltinCount < kRecentBuiltins) ++recentBuiltinCount;
  std::move_backward(recentBuiltins.begin(), recentBuiltins.begin() + (recentBuiltinCount - 1),
                     recentBuiltins.begin() + recentBuiltinCount);
  recentBuiltins[0].name = name;
  recentBuiltins[0].builtin = found;
  return found;
}

bool CustomFunctions::functionExists(const std::string& name) const {
  return findBuiltin(name) != nullptr || mathCompiler->functionExists(name, 0, true) ||
         (waveformGenerator && waveformGenerator->functionExists(name));
}

CustomFunctions::EvalPtr CustomFunctions::call(const std::string& name, Arguments arguments,
                                               const ScopePtr& scope, CallSite site) {
  ActiveCall active(*this, site, scope);
  // A built-in's or a math function's dispatch, argument list and result;
  // a waveform function's are in the price of the wave it makes.
  if (const Builtin* builtin = findBuiltinRecent(name)) {
    WorkMeter::charge(WorkMeter::Work::nodes, workPrices::builtinCall);
    if (builtin->instead[0] != nullptr) warnIfDeprecated(name, *builtin);
    if (config.fifoMode && builtin->refusedInFifoMode) {
      VX_THROW(CustomFunctionsException(
          ErrorMessages::format(ErrorMessageT::deprecatedFunctionNotFifo, name)));
    }
    return (this->*builtin->handler)(arguments, scope);
  }
  // No waveform function bears a math function's name: a waveform name is
  // known after one lookup, and only the other names ask the math table.
  const WaveformGenerator::Registered* waveform = WaveformGenerator::findFunction(name);
  if (waveform == nullptr && mathCompiler->functionExists(name, arguments.size(), false)) {
    WorkMeter::charge(WorkMeter::Work::nodes, workPrices::builtinCall);
    return callMath(name, arguments);
  }
  return runGenerator(waveform, name, arguments, 0);
}

// One replacement or two are offered in a warning and the call goes on.
void CustomFunctions::warnIfDeprecated(const std::string& name, const Builtin& builtin) const {
  const auto& [first, second] = builtin.instead;
  if (first == nullptr) return;
  if (second == nullptr) {
    warningCallback(ErrorMessages::format(ErrorMessageT::deprecatedFunctionUseOther, name, first));
  } else {
    warningCallback(
        ErrorMessages::format(ErrorMessageT::deprecatedFunctionUseEither, name, first, second));
  }
}

// Compile-time math folds constant arguments into one constant.
CustomFunctions::EvalPtr CustomFunctions::callMath(const std::string& name,
                                                   const Arguments& arguments) const {
  std::vector<double> values;
  values.reserve(arguments.size());
  for (const EvalResultValue& argument : arguments) {
    if (argument.varType != VarType::eCONST && argument.varType != VarType::eCVAR) {
      VX_THROW(CustomFunctionsException(
          ErrorMessages::format(ErrorMessageT::functionExpectsOnlyConst, name)));
    }
    values.push_back(argument.value.toDouble());
  }
  double folded = 0.0;
  try {
    folded = mathCompiler->call(name, values);
  } catch (const MathCompilerException& e) {
    VX_THROW(CustomFunctionsException(e.what()));
  }
  auto result = EvalResults::make();
  result->setValue(folded);
  return result;
}

void CustomFunctions::refuseUnsupported(std::string_view name) const {
  VX_THROW(CustomFunctionsException(
      ErrorMessages::format(ErrorMessageT::functionNotOnDevice, name,
                            AWGCompilerConfig::getAwgDeviceTypeString(config.deviceType))));
}

bool CustomFunctions::optionAvailable(const std::string& option) {
  for (const std::string& installed : config.deviceOptions) {
    if (installed == option) {
      if (keepsRecords()) usedOptions.insert(option);
      return true;
    }
  }
  return false;
}

void CustomFunctions::applyExternalTriggerRule(ExternalTriggerKind kind) {
  if (externalTriggerKind == kind) return;
  if (externalTriggerKind != ExternalTriggerKind::none) {
    VX_THROW(CustomFunctionsException(errMsg[ErrorMessageT::mixedDioAndTlinkTriggers]));
  }
  if (keepsRecords()) externalTriggerKind = kind;
}

bool CustomFunctions::inDryRun(const Resources& scope) {
  if (scope.dryRun) return true;
  // The links are read, not locked: the walk keeps no scope alive.
  for (const Resources* above = scope.parent.get(); above; above = above->parent.get()) {
    if (above->dryRun) return true;
  }
  return false;
}

int CustomFunctions::callLine() const {
  return activeCall.line < 0 ? asmCommands->currentLine : activeCall.line;
}

}  // namespace vexor
