// Digital I/O, link data, feedback, sequencer id, user registers, counters,
// readout, table entries and the pseudo-random generator: built-ins that
// move single words between the sequencer and the rest of the instrument.
#include "builtins/CustomFunctions.h"

#include "builtins/BuiltinEmitter.h"
#include "builtins/BuiltinSupport.h"
#include "builtins/CustomFunctionsException.h"
#include "builtins/CustomFunctionsValueException.h"
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

namespace vexor {

using EvalPtr = CustomFunctions::EvalPtr;
using namespace builtin;

namespace {

// Sequencer addresses of this group of built-ins (the shared ones live in
// DeviceConstants::Register).
enum Address : uint32_t {
  userRegRequestCode = 16,  // request code of a user-register write, read by the trap
  userRegRequestIndex = 17,
  qaResult = 97,
  rtLoggerResetDoravi = 98,
  timedWaitCycles = 105,  // a timed wait of that many cycles
  feedbackMusaroQa = 106,
  dramoDecoder = 107,
  dramoRegister = 108,
  rtLoggerResetKaltor = 109,
  prngSeed = 116,
  prngLower = 117,
  prngCount = 118,
  prngValue = 119,
  qaGenerators = 120,
  qaIntegrations = 121,
  qaRawData = 192,
  qaProcessedData = 193,
};

constexpr int32_t userRegWriteRequest = 11;
constexpr int64_t largestQaResultAddress = 31;
constexpr int64_t largestQaTrigger = 255;
constexpr int64_t largestPrngSeed = 65535;
constexpr int64_t largestPrngBound = 65534;
constexpr uint32_t qaIntegrationFlag = 16;
constexpr uint32_t qaMonitorFlag = 32;

// The two refusals the message catalogue has no text for.
const char* const prngSeedArgument = "setPRNGSeed expects a single const or var argument";
const char* const tableEntryQaRaw = "executeTableEntry can't be used with QA_DATA_RAW";

// The integer, truncated as Value::toInt does but in 64 bits, so that a
// value beyond 32 bits falls outside every range instead of wrapping or
// failing the conversion; NaN counts as the most negative integer.
int64_t integerOf(const Value& number) {
  const double value = number.toDouble();
  if (std::isnan(value)) return std::numeric_limits<int64_t>::min();
  constexpr double limit = 9.0e18;
  if (value >= limit) return std::numeric_limits<int64_t>::max();
  if (value <= -limit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::trunc(value));
}

int64_t integerOf(const EvalResultValue& argument) { return integerOf(argument.value); }

// A predefined constant of the core kind as an integer.
int64_t predefinedInteger(const CustomFunctions::ScopePtr& scope, const char* name) {
  return integerOf(predefined(*scope, name, EDirection::eIN));
}

// A register index or address that passed its range check (or a parameter's
// stand-in, which reads 0).
uint32_t address(int64_t value) { return static_cast<uint32_t>(value); }

// The 32 bits of a word as the signed immediate that loads them.
int32_t bits(uint32_t word) { return static_cast<int32_t>(word); }

// One data type of a link or feedback read: the predefined constant that
// names it and the address it is read from (none: the triggered I/O word).
struct LinkDataType {
  const char* constant;
  std::optional<uint32_t> address;
};

// The data types a read accepts on the core kind, in the order they are
// compared; the QA types only for getFeedback on the KIRUNX SG core.
std::vector<LinkDataType> linkDataTypes(AwgDeviceType kind, bool feedback) {
  std::vector<LinkDataType> types = {{"TLINK_DATA_RAW", std::nullopt}};
  if (kind == AwgDeviceType::Kaltor || kind == AwgDeviceType::MusaroSg ||
      kind == AwgDeviceType::MusaroSgNx) {
    types.push_back({"TLINK_DATA_DRAMO_REGISTER", dramoRegister});
    types.push_back({"TLINK_DATA_DRAMO_DECODER", dramoDecoder});
  }
  if (feedback && kind == AwgDeviceType::MusaroSgNx) {
    types.push_back({"QA_DATA_RAW", qaRawData});
    types.push_back({"QA_DATA_PROCESSED", qaProcessedData});
  }
  return types;
}

// The readout start arguments, each with its default.
struct QaStart {
  int64_t generators = 0;
  int64_t integrations = 0;
  bool monitor = false;
  int64_t resultAddress = 0;
  int64_t trigger = 0;
};

bool hasBitsOutside(int64_t value, int64_t mask) { return (value & ~mask) != 0; }

bool inRange(int64_t value, int64_t lowest, int64_t highest) {
  return value >= lowest && value <= highest;
}

// A refused value names its argument counted from 1.
void checkQaValue(bool valid, std::size_t index, const char* name) {
  if (!valid) refuse(ErrorMessageT::invalidArgumentValue, index + 1, name);
}

void requireConstants(const CustomFunctions::Arguments& args, const char* name) {
  for (const EvalResultValue& argument : args) {
    if (!isConstant(argument)) refuse(ErrorMessageT::functionExpectsConst, name);
  }
}

void requireNoArguments(const CustomFunctions::Arguments& args, const char* name) {
  if (!args.empty()) refuse(ErrorMessageT::functionExpectsNoArguments, name);
}

// The trigger word that starts a readout on the pinvel core: the
// integration flag, the monitor flag and the integration mask, plus the
// trigger value (an addition, which may carry into the flags).
uint32_t qaTriggerWord(const QaStart& start) {
  const uint32_t integrations = static_cast<uint32_t>(start.integrations);
  uint32_t word = (integrations != 0 ? qaIntegrationFlag : 0u) |
                  (start.monitor ? qaMonitorFlag : 0u) | integrations << 16;
  return word + static_cast<uint32_t>(start.trigger);
}

}  // namespace

// --- Digital I/O, link data, feedback, sequencer id --------------------------

EvalPtr CustomFunctions::setDIO(const Arguments& args, const ScopePtr&) {
  applyExternalTriggerRule(ExternalTriggerKind::DIO);
  if (args.size() != 1) refuse(ErrorMessageT::functionExpectsSingleValue, "setDIO");
  const EvalResultValue& value = args[0];
  auto result = voidResult();
  BuiltinEmitter emit(*asmCommands, *result);
  if (value.varType == VarType::eVAR) {
    emit.add(asmCommands->sdio(value.reg));
  } else if (isConstant(value)) {
    const AsmRegister r1 = BuiltinEmitter::fresh();
    emit.add(asmCommands->addi32(r1, BuiltinEmitter::zero(), Immediate(asmCommands->toInt32(value.value))));
    emit.add(asmCommands->sdio(r1));
  } else {
    refuse(ErrorMessageT::functionExpectsSingleValue, "setDIO");
  }
  // Only some core kinds have the node; elsewhere the write goes unrecorded.
  recordNodeIfPresent("_/dios/0/output");
  return result;
}

EvalPtr CustomFunctions::getDIO(const Arguments& args, const ScopePtr&) {
  applyExternalTriggerRule(ExternalTriggerKind::DIO);
  requireNoArguments(args, "getDIO");
  auto result = noValue();
  const AsmRegister r1 = BuiltinEmitter::fresh();
  BuiltinEmitter(*asmCommands, *result).add(asmCommands->ldio(r1));
  result->setValue(VarType::eVAR, r1);
  return result;
}

EvalPtr CustomFunctions::getDIOTriggered(const Arguments& args, const ScopePtr&) {
  applyExternalTriggerRule(ExternalTriggerKind::DIO);
  requireNoArguments(args, "getDIOTriggered");
  auto result = noValue();
  const AsmRegister r1 = BuiltinEmitter::fresh();
  BuiltinEmitter(*asmCommands, *result).add(asmCommands->ldiotrig(r1));
  result->setValue(VarType::eVAR, r1);
  return result;
}

EvalPtr CustomFunctions::getTlinkData(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("getTlinkData", 0x3E);
  applyExternalTriggerRule(ExternalTriggerKind::Tlink);
  return readLinkData("getTlinkData", args, scope);
}

EvalPtr CustomFunctions::getFeedback(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("getFeedback", 0x3E);
  applyExternalTriggerRule(ExternalTriggerKind::Tlink);
  return readLinkData("getFeedback", args, scope);
}

// The body of getFeedback and its deprecated twin getTlinkData, which differ
// in their refusal text and in that only getFeedback reads the QA types.
EvalPtr CustomFunctions::readLinkData(const std::string& name, const Arguments& args,
                                      const ScopePtr& scope) {
  const bool feedback = name == "getFeedback";
  const AwgDeviceType kind = config.deviceType;
  if (kind == AwgDeviceType::Pinvel) {
    if (args.size() != 1) refuse(ErrorMessageT::builtinArgumentCount, name, 1, args.size());
  } else if (args.empty() || args.size() > 2) {
    refuse(ErrorMessageT::functionExpectsEitherCount, name, 1, 2, args.size());
  }
  if (args[0].varType != VarType::eCONST) refuse(ErrorMessageT::functionExpectsConst, name);
  auto result = noValue();
  if (isParameter(args[0])) {
    // The data type is known only where the function is called.
    result->setValue(VarType::eVAR, BuiltinEmitter::fresh());
    return result;
  }
  const int64_t dataType = integerOf(args[0]);
  std::optional<LinkDataType> found;
  for (const LinkDataType& candidate : linkDataTypes(kind, feedback)) {
    if (predefinedInteger(scope, candidate.constant) == dataType) {
      found = candidate;
      break;
    }
  }
  if (!found) {
    refuse(feedback ? ErrorMessageT::invalidFeedbackDataType : ErrorMessageT::invalidTlinkDataType);
  }
  setWaitCyclesReg(args, result, scope, name);
  BuiltinEmitter emit(*asmCommands, *result);
  const AsmRegister r1 = BuiltinEmitter::fresh();
  if (kind == AwgDeviceType::MusaroQa) {
    emit.fetch(r1, feedbackMusaroQa);
  } else if (!found->address) {
    emit.add(asmCommands->ldiotrig(r1));
  } else {
    emit.fetch(r1, *found->address);
  }
  result->setValue(VarType::eVAR, r1);
  return result;
}

EvalPtr CustomFunctions::setID(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("setID", 0x37);
  if (args.size() != 1) refuse(ErrorMessageT::functionExpectsSingleValue, "setID");
  const EvalResultValue& id = args[0];
  auto result = noValue();
  BuiltinEmitter emit(*asmCommands, *result);
  if (id.varType == VarType::eVAR) {
    emit.add(asmCommands->sid(id.reg));
  } else if (isConstant(id)) {
    const AsmRegister r1 = BuiltinEmitter::fresh();
    emit.load(r1, id.value);
    emit.add(asmCommands->sid(r1));
  } else {
    refuse(ErrorMessageT::functionExpectsSingleValue, "setID");
  }
  return result;
}

// --- User registers, sweeper length, counters --------------------------------

EvalPtr CustomFunctions::setUserReg(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("setUserReg", 0x3F);
  if (args.size() != 2) refuse(ErrorMessageT::setUserRegArgumentCount);
  if (!isConstant(args[0])) refuse(ErrorMessageT::setUserRegFirstArgument);
  const int64_t index = integerOf(args[0]);
  if (!isParameter(args[0]) &&
      !inRange(index, 0, static_cast<int64_t>(deviceConstants.userRegisterCount) - 1)) {
    refuseArgument(0, ErrorMessageT::setUserRegRange);
  }
  auto result = voidResult();
  // The value (two entries for a constant), the four words of the request,
  // the read and write of address 0 on core kind 2, and the trap.
  BuiltinEmitter emit(*asmCommands, *result);
  emit.expect(9);
  const AsmRegister r1 = BuiltinEmitter::fresh();
  const EvalResultValue& value = args[1];
  if (value.varType == VarType::eVAR) {
    asmCommands->suser(result->asmList, value.reg, address(index));
  } else if (isConstant(value)) {
    emit.load(r1, value.value);
    asmCommands->suser(result->asmList, r1, address(index));
  } else {
    refuse(ErrorMessageT::setUserRegSecondArgument);
  }
  // The request that the trap hands to the instrument. Its entries are
  // made in place: a program may write a user register in every block.
  AsmList& into = result->asmList;
  emit.load(r1, userRegWriteRequest);
  asmCommands->st(into, r1, userRegRequestCode);
  emit.load(r1, static_cast<int32_t>(index));
  asmCommands->st(into, r1, userRegRequestIndex);
  if (config.deviceType == AwgDeviceType::Kaltor) {
    const AsmRegister r2 = BuiltinEmitter::fresh();
    asmCommands->ld(into, r2, 0);
    asmCommands->st(into, r2, 0);
  }
  asmCommands->trap(into);
  if (config.channelGrouping >= 2) addSyncCommand(result, scope);
  return result;
}

EvalPtr CustomFunctions::getUserReg(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("getUserReg", 0x3F);
  if (args.size() != 1) refuse(ErrorMessageT::getUserRegArgument);
  if (!isConstant(args[0])) refuse(ErrorMessageT::functionExpectsConst, "getUserReg");
  const int64_t index = integerOf(args[0]);
  if (!isParameter(args[0]) &&
      !inRange(index, 0, static_cast<int64_t>(deviceConstants.userRegisterCount) - 1)) {
    refuseArgument(0, ErrorMessageT::getUserRegRange);
  }
  auto result = noValue();
  const bool timedWait = config.deviceType == AwgDeviceType::Kaltor;
  BuiltinEmitter emit(*asmCommands, *result);
  emit.expect(timedWait ? 3 : 1);
  const AsmRegister r1 = BuiltinEmitter::fresh();
  asmCommands->luser(result->asmList, r1, address(index));
  result->setValue(VarType::eVAR, r1);
  if (timedWait) {
    // A timed wait: the register's value needs this long to arrive.
    const AsmRegister r2 = BuiltinEmitter::fresh();
    emit.load(r2, static_cast<int32_t>(deviceConstants.userRegisterReadWait));
    asmCommands->st(result->asmList, r2, timedWaitCycles);
  }
  if (config.channelGrouping >= 2) addSyncCommand(result, scope);
  return result;
}

EvalPtr CustomFunctions::getSweeperLength(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("getSweeperLength", 0x05);
  if (args.size() != 1) refuse(ErrorMessageT::getSweeperLengthArgument);
  if (!isConstant(args[0])) refuse(ErrorMessageT::functionExpectsConst, "getSweeperLength");
  const int64_t sweeper = integerOf(args[0]);
  if (!isParameter(args[0]) && sweeper != 1) refuseArgument(0, ErrorMessageT::getSweeperLengthValue);
  const int64_t length = predefinedInteger(
      scope, sweeper == 2 ? "AWG_USERREG_SWEEP_COUNT1" : "AWG_USERREG_SWEEP_COUNT0");
  auto result = noValue();
  const AsmRegister r1 = BuiltinEmitter::fresh();
  BuiltinEmitter(*asmCommands, *result).fetch(r1, address(length));
  result->setValue(VarType::eVAR, r1);
  return result;
}

EvalPtr CustomFunctions::getCnt(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("getCnt", 0x02);
  if (args.size() != 1) refuse(ErrorMessageT::functionExpectsSingleValue, "getCnt");
  if (!isConstant(args[0])) refuse(ErrorMessageT::functionExpectsConst, "getCnt");
  const int64_t counter = integerOf(args[0]);
  if (!isParameter(args[0]) &&
      !inRange(counter, 0, static_cast<int64_t>(deviceConstants.counterCount) - 1)) {
    refuseArgument(0, ErrorMessageT::getCntCounterRange);
  }
  auto result = noValue();
  const AsmRegister r1 = BuiltinEmitter::fresh();
  BuiltinEmitter(*asmCommands, *result).add(asmCommands->lcnt(r1, address(counter)));
  result->setValue(VarType::eVAR, r1);
  return result;
}

// --- Readout --------------------------------------------------------------------

EvalPtr CustomFunctions::waitQAResultTrigger(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("waitQAResultTrigger", 0x04);
  requireNoArguments(args, "waitQAResultTrigger");
  auto result = voidResult();
  BuiltinEmitter emit(*asmCommands, *result);
  const AsmRegister r1 = BuiltinEmitter::fresh();
  emit.load(r1, static_cast<int32_t>(predefinedInteger(scope, "AWG_DEMOD_TRIGGER2")));
  emit.add(asmCommands->wtrig(r1, r1));
  return result;
}

EvalPtr CustomFunctions::getQAResult(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("getQAResult", 0x04);
  requireNoArguments(args, "getQAResult");
  auto result = noValue();
  const AsmRegister r1 = BuiltinEmitter::fresh();
  BuiltinEmitter(*asmCommands, *result).fetch(r1, qaResult);
  result->setValue(VarType::eVAR, r1);
  return result;
}

// The arguments are G (QA core only), I, M, A, T in this order; absent ones
// keep their defaults. Negative values are refused along with too large ones:
// they would spill into the other fields of the word.
EvalPtr CustomFunctions::startQA(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("startQA", 0x0C);
  const bool qaCore = config.deviceType == AwgDeviceType::MusaroQa;
  const std::size_t first = qaCore ? 1 : 0;
  if (args.size() > first + 4 || (qaCore && args.empty())) {
    refuse(ErrorMessageT::functionExpectsCountRange, "startQA", first, first + 4, args.size());
  }
  requireConstants(args, "startQA");
  auto result = voidResult();
  const int64_t allIntegrations = predefinedInteger(scope, "QA_INT_ALL");
  QaStart start;
  start.integrations = allIntegrations;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const int64_t value = integerOf(args[i]);
    switch (i + 1 - first) {
      case 0:
        checkQaValue(!hasBitsOutside(value, predefinedInteger(scope, "QA_GEN_ALL")), i, "startQA");
        start.generators = value;
        break;
      case 1:
        checkQaValue(!hasBitsOutside(value, allIntegrations), i, "startQA");
        start.integrations = value;
        break;
      case 2:
        start.monitor = value != 0;
        break;
      case 3:
        checkQaValue(inRange(value, 0, largestQaResultAddress), i, "startQA");
        start.resultAddress = value;
        break;
      default:
        checkQaValue(inRange(value, 0, largestQaTrigger), i, "startQA");
        start.trigger = value;
        break;
    }
  }
  const uint32_t integrations = static_cast<uint32_t>(start.integrations);
  const uint32_t trigger = static_cast<uint32_t>(start.trigger);
  const uint32_t resultAddress = static_cast<uint32_t>(start.resultAddress);
  BuiltinEmitter emit(*asmCommands, *result);
  const AsmRegister r1 = BuiltinEmitter::fresh();
  if (qaCore) {
    emit.load(r1, bits(trigger << 24 | static_cast<uint32_t>(start.generators)));
    emit.store(r1, qaGenerators);
    const AsmRegister r2 = BuiltinEmitter::fresh();
    emit.load(r2, bits(resultAddress << 22 | integrations | uint32_t{start.monitor} << 31 |
                       uint32_t{integrations != 0} << 30));
    emit.store(r2, qaIntegrations);
  } else {
    emit.load(r1, bits(resultAddress));
    emit.add(asmCommands->sid(r1));
    emit.add(asmCommands->addi32(r1, BuiltinEmitter::zero(), Immediate(bits(qaTriggerWord(start)))));
    emit.add(asmCommands->strig(r1));
    emit.load(r1, bits(trigger));
    emit.add(asmCommands->strig(r1));
  }
  return result;
}

// startQA's trigger-word sequence under its older names; the word is built
// in unsigned 32 bits and I and T keep startQA's ranges.
EvalPtr CustomFunctions::startQAResult(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("startQAResult", 0x04);
  if (args.size() > 2) refuse(ErrorMessageT::functionTooManyArguments, "startQAResult", 2, args.size());
  requireConstants(args, "startQAResult");
  const int64_t allIntegrations = predefinedInteger(scope, "QA_INT_ALL");
  const int64_t integrations = args.empty() ? allIntegrations : integerOf(args[0]);
  const int64_t trigger = args.size() < 2 ? 0 : integerOf(args[1]);
  checkQaValue(!hasBitsOutside(integrations, allIntegrations), 0, "startQAResult");
  checkQaValue(inRange(trigger, 0, largestQaTrigger), 1, "startQAResult");
  const uint32_t word = static_cast<uint32_t>(trigger) + (static_cast<uint32_t>(integrations) << 16) +
                        qaIntegrationFlag;
  return triggerWordPair(word, static_cast<uint32_t>(trigger));
}

EvalPtr CustomFunctions::startQAMonitor(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("startQAMonitor", 0x04);
  if (args.size() > 1) refuse(ErrorMessageT::functionTooManyArguments, "startQAMonitor", 1, args.size());
  requireConstants(args, "startQAMonitor");
  const int64_t trigger = args.empty() ? 0 : integerOf(args[0]);
  checkQaValue(inRange(trigger, 0, largestQaTrigger), 0, "startQAMonitor");
  return triggerWordPair(static_cast<uint32_t>(trigger) + qaMonitorFlag, static_cast<uint32_t>(trigger));
}

// --- Table entries -------------------------------------------------------------

// A const equal to a data-type constant plays that data source; a var holds
// a table entry chosen at run time; any other constant is a table entry.
EvalPtr CustomFunctions::executeTableEntry(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("executeTableEntry", 0x32);
  if (args.empty()) refuse(ErrorMessageT::functionTooFewArguments, "executeTableEntry", 1, 0);
  // A third argument would be dropped without a word, and the wait with it.
  if (args.size() > 2) {
    refuse(ErrorMessageT::functionExpectsEitherCount, "executeTableEntry", 1, 2, args.size());
  }
  auto result = voidResult();
  setWaitCyclesReg(args, result, scope, "executeTableEntry");
  BuiltinEmitter emit(*asmCommands, *result);
  const EvalResultValue& entry = args[0];
  const uint32_t shift = deviceConstants.dataSelectorShift;
  if (entry.varType == VarType::eCONST) {
    if (std::optional<uint32_t> code = dataSourceCode(integerOf(entry), scope)) {
      emit.add(asmCommands->wvft(BuiltinEmitter::zero(), bits(*code << shift)));
      return result;
    }
  }
  if (entry.varType == VarType::eVAR) {
    emit.add(asmCommands->wvft(entry.reg, bits(uint32_t{1} << (shift + 1))));
    return result;
  }
  if (!isConstant(entry)) refuse(ErrorMessageT::executeTableEntryArgument);
  const int64_t index = integerOf(entry);
  if (!inRange(index, 0, (int64_t{1} << shift) - 1)) refuse(ErrorMessageT::executeTableEntryInvalidIndex);
  emit.add(asmCommands->wvft(BuiltinEmitter::zero(), static_cast<int32_t>(index)));
  return result;
}

// --- Pseudo-random generator and logger time stamp ---------------------------

// A seed is a whole number from 1 to 65535; a fraction below 1 would be
// written as the invalid seed 0, so it is refused as 0 is.
EvalPtr CustomFunctions::setPRNGSeed(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("setPRNGSeed", 0x32);
  if (args.size() != 1) VX_THROW(CustomFunctionsException(prngSeedArgument));
  const EvalResultValue& seed = args[0];
  auto result = voidResult();
  BuiltinEmitter emit(*asmCommands, *result);
  if (seed.varType == VarType::eVAR) {
    emit.store(seed.reg, prngSeed);
    return result;
  }
  if (!isConstant(seed)) VX_THROW(CustomFunctionsException(prngSeedArgument));
  if (isParameter(seed)) return result;  // the seed is known only where the function is called
  const double value = seed.value.toDouble();
  if (value < 0) refuseArgument(0, ErrorMessageT::prngSeedNegative);
  if (value > largestPrngSeed) refuseArgument(0, ErrorMessageT::prngSeedTooLarge);
  const int64_t integer = integerOf(seed);
  if (integer == 0 || std::isnan(value)) refuseArgument(0, ErrorMessageT::prngSeedZero);
  const AsmRegister r1 = BuiltinEmitter::fresh();
  emit.load(r1, static_cast<int32_t>(integer));
  emit.store(r1, prngSeed);
  return result;
}

// The generator draws from lower to upper inclusive: it takes the lower bound
// and the number of values.
EvalPtr CustomFunctions::setPRNGRange(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("setPRNGRange", 0x32);
  if (args.size() != 2 || !isConstant(args[0]) || !isConstant(args[1])) {
    refuse(ErrorMessageT::setPrngRangeArguments);
  }
  const int64_t lower = integerOf(args[0]);
  const int64_t upper = integerOf(args[1]);
  if (!inRange(lower, 0, largestPrngBound) || !inRange(upper, 0, largestPrngBound)) {
    refuseArgument(0, ErrorMessageT::setPrngRangeArguments);
  }
  if (upper < lower) refuse(ErrorMessageT::setPrngRangeArguments);
  auto result = voidResult();
  BuiltinEmitter emit(*asmCommands, *result);
  const AsmRegister r1 = BuiltinEmitter::fresh();
  emit.load(r1, static_cast<int32_t>(lower));
  emit.store(r1, prngLower);
  emit.load(r1, static_cast<int32_t>(upper - lower + 1));
  emit.store(r1, prngCount);
  return result;
}

EvalPtr CustomFunctions::getPRNGValue(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("getPRNGValue", 0x32);
  requireNoArguments(args, "getPRNGValue");
  auto result = noValue();
  const AsmRegister r1 = BuiltinEmitter::fresh();
  BuiltinEmitter(*asmCommands, *result).fetch(r1, prngValue);
  result->setValue(VarType::eVAR, r1);
  return result;
}

EvalPtr CustomFunctions::resetRTLoggerTimestamp(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("resetRTLoggerTimestamp", 0x36);
  requireNoArguments(args, "resetRTLoggerTimestamp");
  auto result = voidResult();
  const uint32_t target =
      config.deviceType == AwgDeviceType::Pinvel ? rtLoggerResetDoravi : rtLoggerResetKaltor;
  BuiltinEmitter(*asmCommands, *result).store(BuiltinEmitter::zero(), target);
  return result;
}

// --- Helpers of this group -----------------------------------------------------

// The trigger word, then the trigger value alone; the result holds no value.
EvalPtr CustomFunctions::triggerWordPair(uint32_t word, uint32_t trigger) {
  auto result = noValue();
  BuiltinEmitter emit(*asmCommands, *result);
  const AsmRegister r1 = BuiltinEmitter::fresh();
  emit.load(r1, bits(word));
  emit.add(asmCommands->strig(r1));
  emit.load(r1, bits(trigger));
  emit.add(asmCommands->strig(r1));
  return result;
}

// The data source a table entry equal to a data-type constant selects, the
// constants compared in order; QA_DATA_RAW cannot be played.
std::optional<uint32_t> CustomFunctions::dataSourceCode(int64_t entry, const ScopePtr& scope) const {
  struct DataSource {
    const char* constant;
    uint32_t code;  // 0: refused
  };
  static const DataSource link[] = {
      {"TLINK_DATA_RAW", 1}, {"TLINK_DATA_DRAMO_REGISTER", 9}, {"TLINK_DATA_DRAMO_DECODER", 13}};
  static const DataSource qa[] = {{"QA_DATA_RAW", 0}, {"QA_DATA_PROCESSED", 16}};
  std::vector<DataSource> sources(std::begin(link), std::end(link));
  if (config.deviceType == AwgDeviceType::MusaroSgNx) sources.insert(sources.end(), std::begin(qa), std::end(qa));
  for (const DataSource& source : sources) {
    if (predefinedInteger(scope, source.constant) != entry) continue;
    if (source.code == 0) VX_THROW(CustomFunctionsException(tableEntryQaRaw));
    return source.code;
  }
  return std::nullopt;
}

}  // namespace vexor
