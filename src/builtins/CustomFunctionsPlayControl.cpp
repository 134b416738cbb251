// Built-ins that shape playback without being the ordinary play: explicit
// wave indices, prefetch, DIO and link plays and the DIO wave table, plays of
// silence and hold, the global rate, precompensation and locking. Most leave
// a placeholder for the wave memory planner; the link plays emit wvft.
#include "builtins/CustomFunctions.h"

#include "builtins/BuiltinSupport.h"
#include "builtins/CustomFunctionsException.h"
#include "builtins/CustomFunctionsPlaySupport.h"
#include "builtins/CustomFunctionsValueException.h"
#include "builtins/PlayArgs.h"
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "frontend/Expression.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableFront.h"

#include <algorithm>
#include <utility>

namespace vexor {

using EvalPtr = CustomFunctions::EvalPtr;
using SubFunc = CustomFunctions::SubFunc;
using WavePtr = std::shared_ptr<WaveformFront>;
using namespace builtin;
using namespace play;

namespace {

// A letter or underscore, then letters, digits and underscores. Checked by
// hand: a regular expression recurses per character and long texts would
// exhaust the stack.
bool isWaveName(const std::string& name) {
  // Only the ASCII letters a–z and A–Z and the underscore count as letters, so any byte outside
  // ASCII makes the name invalid.
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // An empty name fails at once. For example "_w1" passes and "1w" fails on its first character.
  if (name.empty() || !letter(name[0])) return false;
  // For a one-character name the range is empty, so all_of returns true and the first-character
  // test alone decides.
  return std::all_of(name.begin() + 1, name.end(), [&](char c) { return letter(c) || digit(c); });
}

// playSilence uses this to limit the length of a plain zero play, but not a hold, to the wave
// memory size on these two kinds only.
bool isFirstGeneration(AwgDeviceType kind) {
  return kind == AwgDeviceType::Doravi || kind == AwgDeviceType::Pinvel;
}

}  // namespace

// --- Wave index --------------------------------------------------------------

EvalPtr CustomFunctions::assignWaveIndex(const Arguments& args, const ScopePtr&) {
  const std::string name = "assignWaveIndex";
  checkFunctionSupported(name, 0x37);
  if (args.empty()) refuse(ErrorMessageT::functionTooFewArguments, name, 2, args.size());
  Arguments waveArgs = args;
  // This is read from the untouched args before parseOptionalString can change the copy. A string
  // that is still a parameter of a function being checked has no known text, so its name is
  // neither validated nor registered.
  const bool nameIsParameter = args.back().varType == VarType::eSTRING &&
                               args.back().subType == VarSubType::eARG;
  // It works on the copy, so args keeps every argument. What is left in waveArgs is what PlayArgs
  // parses, and the index must end up as its last entry.
  const std::optional<std::string> waveName = parseOptionalString(waveArgs);
  if (waveName && !nameIsParameter && !isWaveName(*waveName)) {
    refuse(ErrorMessageT::invalidWaveformName);
  }
  PlayArgs parsed(config, *wavetableFront, warningCallback, name, false);
  // The position is the first argument that parse did not take as a play argument. The index must
  // stand there and be the final argument. For example, with (w1, w2, 5) left, parse stops at 2,
  // and 2 + 1 equals the size 3.
  const std::size_t position = parsed.parse(waveArgs);
  if (position >= waveArgs.size() || !isConstant(waveArgs[position])) {
    refuse(ErrorMessageT::waveIndexNotConst, name);
  }
  if (position + 1 != waveArgs.size()) refuse(ErrorMessageT::unexpectedArguments, name);
  const int32_t index = waveArgs[position].value.toInt();
  // The wave table would take a negative index, but plays see the wave as
  // unindexed.
  if (index < 0) refuseArgument(position, ErrorMessageT::invalidArgumentValue, position, name);
  EvalPtr result = voidResult();
  // A placeholder argument or a parameter name means the function is only being checked. The void
  // result goes back with no name claimed, no wave indexed and no placeholder emitted.
  if (parsed.hasArgPlaceholder() || nameIsParameter) return result;
  // Taken only once the call is known: a function checked at its definition
  // must not claim the name its first call gives.
  if (waveName) {
    // A repeated name is refused even when records are not kept. The name is added to
    // waveIndexNames only when they are.
    if (waveIndexNames.count(*waveName) != 0) refuse(ErrorMessageT::waveformNameInUse, *waveName);
    if (keepsRecords()) waveIndexNames.insert(*waveName);
  }

  const int length = parsed.getMaxSampleLength();
  // Only the assignments for this device are merged. With none, wave stays null and the load
  // placeholder below names no wave.
  const auto& own = parsed.assignmentsOf(config.deviceNumber);
  WavePtr wave;
  const auto minLength = static_cast<int>(deviceConstants.minIndexedWaveLength);
  if (!own.empty()) {
    const bool secondChannel = secondChannelFlag(own);
    const unsigned suppress = playSuppressMask(own, false);
    wave = mergeWaveforms(own, config.playChannels, false, name, length, false);
    if (keepsRecords()) {
      wave->load = true;
      // The play settings are encoded into the wave's playConfig word before the wave table gets
      // the index. An indexed wave therefore carries its own configuration.
      const PlayConfig playConfig = asmCommands->genPlayConfig(
          wave, secondChannel, true, false, false, -1, suppress, false, 0);
      wave->playConfig = static_cast<int32_t>(playConfig.toWord());
      wavetableFront->assignWaveIndex(wave, index);
      if (waveName) wavetableFront->updateWave(wave, *waveName);
      // Indexed waves are held to minIndexedWaveLength rather than the ordinary minPlayLength used
      // by playDIOWave.
      wave->minLengthSamples = minLength;
    }
  }
  // This also runs when wave is null, that is, when this device had no assignments.
  checkOffspecWaveLength(wave, minLength);
  AsmList::Asm entry = asmCommands->asmLoadPlaceholder();
  if (wave) {
    // wavesPerDev is indexed by device number, so each device's placeholder names only its own
    // merged wave.
    entry.node->wavesPerDev.setAt(static_cast<std::size_t>(config.deviceNumber), wave->name);
    entry.node->deviceIndex = config.deviceNumber;
  }
  linkEntry(*result, std::move(entry));
  return result;
}

// --- Play variants -----------------------------------------------------------

EvalPtr CustomFunctions::prefetch(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("prefetch", 0x02);
  // The ordinary play path does the work. Only the PlayPrefetch sub-function tells it apart.
  return play(args, scope, SubFunc::PlayPrefetch);
}

// No core kind takes it; a configuration without a core kind gets nothing.
EvalPtr CustomFunctions::prefetchIndexed(const Arguments&, const ScopePtr&) {
  checkFunctionSupported("prefetchIndexed", 0x00);
  return voidResult();
}

EvalPtr CustomFunctions::playWaveDigTrigger(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("playWaveDigTrigger", 0x02);
  // A channel grouping of 2 or more is refused before any argument is parsed.
  if (config.channelGrouping >= 2) {
    refuse(ErrorMessageT::unsupportedInMultiCore, "playWaveDigTrigger");
  }
  return play(args, scope, SubFunc::PlayDigTrigger);
}

// --- DIO and link plays ------------------------------------------------------

EvalPtr CustomFunctions::playDIOWave(const Arguments& args, const ScopePtr& scope) {
  const std::string name = "playDIOWave";
  applyExternalTriggerRule(ExternalTriggerKind::DIO);
  checkFunctionSupported(name, 0x05);
  if (args.empty()) refuse(ErrorMessageT::functionTooFewArguments, name, 1, args.size());
  PlayArgs parsed(config, *wavetableFront, warningCallback, name, false);
  std::size_t position = parsed.parse(args);
  // The index is saved before parseOptionalRate advances position. Range errors then point at the
  // rate argument, and rateIsParameter can tell whether a rate was given at all.
  const std::size_t rateIndex = position;
  const int rate = parseOptionalRate(args, position, name, false);
  EvalPtr result = voidResult();
  if (rateIsParameter(args, rateIndex, position)) return result;
  // Rates 0 and 1 are refused here, before the general range check.
  if (rate < 2) refuse(ErrorMessageT::dioSampleRateAbove450MHz);
  checkRateRange(rate, rateIndex);
  // The rate checks run before this return, so a function that is only being checked still has its
  // rate validated.
  if (parsed.hasArgPlaceholder()) return result;

  const int length = parsed.getMaxSampleLength();
  const auto& own = parsed.assignmentsOf(config.deviceNumber);
  WavePtr wave;
  // These defaults stay when this device has no waves. The mask is the same one playSilence
  // passes.
  unsigned suppress = 0x3FFF;
  bool secondChannel = false;
  if (!own.empty()) {
    suppress = dioSuppressMask(own);
    secondChannel = secondChannelFlag(own);
    wave = mergeWaveforms(own, config.playChannels, false, name, length, false);
  }
  checkOffspecWaveLength(wave, static_cast<int>(deviceConstants.minPlayLength));
  // A real play is emitted when FIFO allocation is on or this device has a wave. Otherwise a dummy
  // waveform of the same length and a dummy play are emitted, followed by a wait computed from
  // that length and rate.
  if (config.fifoAllocation || wave) {
    linkEntry(*result, asmCommands->asmPlay({wave}, 0, secondChannel, false, false, rate, suppress,
                                       false, AsmRegister(0), length, AsmRegister(), 0));
    return result;
  }
  dummyWaveform(length);
  linkEntry(*result, asmCommands->asmDummyPlay());
  appendEntries(*result, std::move(waitPlay(getWaitTime(length, rate), scope)->asmList));
  return result;
}

EvalPtr CustomFunctions::playWaveDIO(const Arguments& args, const ScopePtr&) {
  applyExternalTriggerRule(ExternalTriggerKind::DIO);
  checkFunctionSupported("playWaveDIO", 0x32);
  if (!args.empty()) refuse(ErrorMessageT::functionExpectsNoArguments, "playWaveDIO");
  EvalPtr result = voidResult();
  // The shift is capped at 31 so that 1u << shift stays defined. For example, a shift of 10 gives
  // code 1024: a single bit just above the DIO table indices.
  const auto code = static_cast<int>(1u << std::min(deviceConstants.dataSelectorShift, 31u));
  result->addAssembler(asmCommands->wvft(AsmRegister(0), code));
  return result;
}

// The data type names one of the link's data sources; the table play is
// told its code, shifted to the link data bits.
EvalPtr CustomFunctions::playWaveTlink(const Arguments& args, const ScopePtr& scope) {
  const std::string name = "playWaveTlink";
  checkFunctionSupported(name, 0x32);
  applyExternalTriggerRule(ExternalTriggerKind::Tlink);
  if (args.empty() || args.size() > 2) {
    refuse(ErrorMessageT::functionExpectsEitherCount, name, 1, 2, args.size());
  }
  if (args[0].varType != VarType::eCONST) refuse(ErrorMessageT::functionExpectsConst, name);
  EvalPtr result = noValue();
  // A constant that is still a parameter of a function being checked has no value yet. Nothing is
  // emitted.
  if (args[0].subType == VarSubType::eARG) return result;
  static const std::pair<const char*, int> dataTypes[] = {
      {"TLINK_DATA_RAW", 1}, {"TLINK_DATA_DRAMO_REGISTER", 9}, {"TLINK_DATA_DRAMO_DECODER", 13}};
  const int32_t requested = args[0].value.toInt();
  int code = 0;
  // Each data-type constant is read from the scope and its value compared with the argument. The
  // first match supplies the code from the table.
  for (const auto& [constant, dataCode] : dataTypes) {
    if (scope->readConst(constant, EDirection::eOUT).value.toInt() == requested) {
      code = dataCode;
      break;
    }
  }
  // Every code in the table is nonzero, so 0 can only mean that no constant matched.
  if (code == 0) refuse(ErrorMessageT::invalidTlinkDataType);
  setWaitCyclesReg(args, result, scope, name);
  // With the shift capped at 27, the largest code, 13, becomes 13 << 27. That is below 2^31, so
  // the cast to int stays positive.
  const uint32_t shift = std::min(deviceConstants.dataSelectorShift, 27u);
  result->addAssembler(asmCommands->wvft(AsmRegister(0), static_cast<int>(uint32_t(code) << shift)));
  return result;
}

// --- DIO wave table ----------------------------------------------------------

EvalPtr CustomFunctions::setWaveDIO(const Arguments& args, const ScopePtr&) {
  const std::string name = "setWaveDIO";
  applyExternalTriggerRule(ExternalTriggerKind::DIO);
  checkFunctionSupported(name, 0x02);
  if (args.size() < 2) refuse(ErrorMessageT::functionTooFewArguments, name, 2, args.size());
  if (args[0].varType != VarType::eCONST) refuse(ErrorMessageT::setWaveDioFirstArgument);
  // Entry T also takes entries 1024 + T and 2048 + T of the play table.
  const double lastEntry = (1u << std::min(deviceConstants.dataSelectorShift, 31u)) - 1.0;
  const double entry = args[0].value.toDouble();
  // The test is written in negated form so that a NaN argument, which fails every comparison, is
  // refused too.
  if (!(entry >= 0 && entry <= lastEntry)) {
    refuseArgument(0, ErrorMessageT::invalidArgumentValue, 0, name);
  }
  const int32_t tableIndex = args[0].value.toInt();
  PlayArgs parsed(config, *wavetableFront, warningCallback, name, false);
  // Parsing starts at argument 1, skipping the table index.
  std::size_t position = parsed.parse(args, 1);
  const std::size_t rateIndex = position;
  const int rate = parseOptionalRate(args, position, name, false);
  EvalPtr result = voidResult();
  const auto& own = parsed.assignmentsOf(config.deviceNumber);
  // Without a wave for this device, no table entry is made and the rate range check is not
  // reached.
  if (parsed.hasArgPlaceholder() || own.empty()) return result;
  checkRateRange(rate, rateIndex);

  const int length = parsed.getMaxSampleLength();
  const unsigned suppress = playSuppressMask(own, true);
  const bool secondChannel = secondChannelFlag(own);
  const WavePtr wave = mergeWaveforms(own, config.playChannels, false, name, length, false);
  // Table usage is recorded only when records are kept. A false return, meaning the DIO cache has
  // no room for this size, is refused.
  if (keepsRecords() &&
      !wavetableFront->updateDioTableUsage(static_cast<std::size_t>(tableIndex),
                                           wave->getSizePerDevice())) {
    refuse(ErrorMessageT::setWaveDioCacheFull);
  }
  // The table entry binds tableIndex to the merged wave for this device.
  linkEntry(*result, asmCommands->asmTable(tableIndex, wave, config.deviceNumber, secondChannel, false,
                                      rate, suppress, false, AsmRegister(0), length));
  return result;
}

// --- Silence and hold --------------------------------------------------------

EvalPtr CustomFunctions::playZero(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("playZero", 0x3F);
  // The mask names the device kinds that may give the length as a variable. Zero plays and holds
  // differ in that set and in the hold flag.
  return playSilence(args, "playZero", false, 0x3E);
}

EvalPtr CustomFunctions::playHold(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("playHold", 0x32);
  return playSilence(args, "playHold", true, 0x32);
}

// The longest constant length whose rounding to the play alignment still
// fits a signed 32-bit length.
constexpr double longestSilence = 2147483632.0;

EvalPtr CustomFunctions::playSilence(const Arguments& args, const std::string& name, bool hold,
                                     AwgDeviceTypeMask varKinds) {
  if (args.empty()) refuse(ErrorMessageT::functionTooFewArguments, name, 1, args.size());
  if (args.size() > 2) refuse(ErrorMessageT::functionTooManyArguments, name, 2, args.size());
  EvalPtr result = voidResult();
  const EvalResultValue& length = args[0];
  // A length that is still a parameter of a function being checked yields the void result with
  // nothing emitted.
  if (length.subType == VarSubType::eARG) return result;
  int samples = 0;
  AsmRegister lengthReg(0);
  // A variable length travels in its register, and samples stays 0. Only the kinds in varKinds may
  // use this.
  if (length.varType == VarType::eVAR) {
    if (!inMask(varKinds, config.deviceType)) refuse(ErrorMessageT::varArgumentsNotAllowed, name);
    lengthReg = length.reg;
  } else {
    // The comparison is done on the double, before toInt, so that an oversized constant is refused
    // instead of wrapping. The error states 2147483633 as the bound the argument must stay below.
    if (length.value.toDouble() > longestSilence) {
      refuseArgument(0, ErrorMessageT::argumentNotLessThan, name, 1, int64_t{2147483633});
    }
    // The constant is checked against the minimum play length first, then against the play
    // alignment. The value those checks return becomes the sample count.
    samples = checkPlayAlignment(checkPlayMinLength(length.value.toInt()));
  }
  // For first-generation kinds, a zero play must be shorter than the wave memory size. A variable
  // length keeps samples at 0 and passes this check.
  if (!hold && isFirstGeneration(config.deviceType) &&
      static_cast<uint32_t>(samples) >= deviceConstants.waveMemorySize) {
    refuseArgument(0, ErrorMessageT::argumentNotLessThan, name, 1, deviceConstants.waveMemorySize);
  }
  // Without a rate argument, -1 goes to asmPlay unchanged.
  int rate = -1;
  if (args.size() == 2) {
    rate = getPlayRate(args[1], name, false);
    checkRateRange(rate, 1);
  }
  // The empty wave list makes this a play of silence, or of the held value when hold is set. The
  // length comes from samples or lengthReg.
  linkEntry(*result, asmCommands->asmPlay({}, 0, false, false, hold, rate, 0x3FFF, false,
                                     AsmRegister(0), samples, lengthReg, 0));
  return result;
}

// --- Rate, precompensation and locks -----------------------------------------

EvalPtr CustomFunctions::setRate(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("setRate", 0x05);
  // Only a single argument is accepted, and the rate itself must be a constant, since it is
  // emitted as a literal.
  if (args.size() != 1) refuse(ErrorMessageT::setRateExpectsOneConst);
  if (!isConstant(args[0])) refuse(ErrorMessageT::setRateExpectsConst);
  const int32_t rate = args[0].value.toInt();
  checkRateRange(rate, 0);
  EvalPtr result = noValue();
  linkEntry(*result, asmCommands->asmRate(rate));
  return result;
}

EvalPtr CustomFunctions::setPrecompClear(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("setPrecompClear", 0x02);
  if (args.size() != 1) refuse(ErrorMessageT::setPrecompClearExpectsOneConst);
  if (!isConstant(args[0])) refuse(ErrorMessageT::setPrecompClearExpectsConst);
  EvalPtr result = noValue();
  // Any nonzero constant sets flag 1 and zero sets 0. For example, 5 gives 1.
  linkEntry(*result, asmCommands->asmSetPrecompFlags(args[0].value.toInt() != 0 ? 1u : 0u));
  return result;
}

namespace {

// The wave that lock or unlock names; nothing for a parameter of a function
// only being checked, whose wave is not known yet.
WavePtr lockedWave(const CustomFunctions::Arguments& args, const WavetableFront& wavetable,
                   ErrorMessageT countMessage, ErrorMessageT typeMessage) {
  // Lock and unlock share these checks and differ only in the messages they pass.
  if (args.size() != 1) refuse(countMessage);
  if (args[0].varType != VarType::eWAVE) refuse(typeMessage);
  if (args[0].subType == VarSubType::eARG) return nullptr;
  const std::string name = waveNameOf(args[0]);
  // A name that resolves to no wave in the wave table is refused, pointing at argument 0.
  WavePtr wave = wavetable.getWaveformByName(name);
  if (!wave) refuseArgument(0, ErrorMessageT::waveformDoesNotExist, name);
  return wave;
}

}  // namespace

EvalPtr CustomFunctions::lock(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("lock", 0x05);
  const WavePtr wave = lockedWave(args, *wavetableFront, ErrorMessageT::lockArgumentCount,
                                  ErrorMessageT::lockOnlyWaves);
  EvalPtr result = noValue();
  // A null wave, meaning a parameter of a function being checked, emits nothing and leaves an
  // empty no-value result.
  if (wave) linkEntry(*result, asmCommands->asmLockPlaceholder(wave, config.deviceNumber));
  return result;
}

EvalPtr CustomFunctions::unlock(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("unlock", 0x05);
  const WavePtr wave = lockedWave(args, *wavetableFront, ErrorMessageT::unlockArgumentCount,
                                  ErrorMessageT::unlockOnlyWaves);
  EvalPtr result = noValue();
  // The unlock placeholder carries the same wave and device number as the matching lock.
  if (wave) linkEntry(*result, asmCommands->asmUnlockPlaceholder(wave, config.deviceNumber));
  return result;
}

}  // namespace vexor
