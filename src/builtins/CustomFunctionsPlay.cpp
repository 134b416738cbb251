// Plays: the plain, indexed and auxiliary plays with the two engines behind
// them, the merging of a call's waves into one waveform per device, the
// length checks and the wait time of a play. A play emits a placeholder
// whose program-flow node names the waves; the wave memory planner turns it
// into load and play instructions later.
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
#include "wavegen/WaveformGenerator.h"
#include "wavegen/WaveformGeneratorException.h"
#include "wavegen/WaveformGeneratorValueException.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableException.h"
#include "waveforms/WavetableFront.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace vexor {

using EvalPtr = CustomFunctions::EvalPtr;
using SubFunc = CustomFunctions::SubFunc;
using WavePtr = std::shared_ptr<WaveformFront>;
using namespace builtin;

namespace play {

void linkEntry(EvalResults& result, AsmList::Asm&& entry) {
  // The chain links the node the entry keeps as well.
  std::shared_ptr<Node> node = entry.node;
  // The node pointer is copied before the entry is moved into the assembler list, so it can still
  // be appended to the chain afterwards.
  result.addAssembler(std::move(entry));
  result.chain.append(std::move(node));
}

// Moves every entry of the given list onto the end of the result's assembler list, leaving the
// argument's list behind as moved-from.
void appendEntries(EvalResults& result, AsmList&& entries) { result.asmList.splice(std::move(entries)); }

// Constant values in the assignments are channel placeholders, so only the waves and silent
// channels are kept, in their original order.
CustomFunctions::ArgumentList waveValues(const PlayArgs::Assignments& assignments) {
  CustomFunctions::ArgumentList waves;
  for (const PlayArgs::WaveAssignment& assignment : assignments) {
    if (assignment.value.varType != VarType::eCONST) waves.push_back(assignment.value);
  }
  return waves;
}

// Channel c of assignment k is let through by clearing bit (c - 1) + 7k;
// from the third assignment on the bits lie outside the 14-bit field.
unsigned playSuppressMask(const PlayArgs::Assignments& assignments, bool everyAssignment) {
  // All 14 bits start set and each let-through channel clears one. For example, channel 2 of
  // assignment 1 gives bit 1 + 7 = 8, and the mask becomes 0x3EFF.
  unsigned mask = 0x3FFF;
  for (std::size_t k = 0; k < assignments.size(); ++k) {
    // A loaded wave has a name: only the others need theirs read.
    if (!everyAssignment && !assignments[k].wave && waveNameOf(assignments[k].value).empty()) {
      continue;
    }
    for (uint32_t c : assignments[k].channels) {
      // The position is computed in 64 bits, and the shift is applied only when the position lies
      // inside the 14-bit field.
      const uint64_t bit = uint64_t{c} - 1 + 7 * uint64_t{k};
      if (bit < 14) mask &= ~(1u << bit);
    }
  }
  return mask;
}

// A DIO play lets channel c through with bit 7c + 6: channel 1 clears bit
// 13, channel 2 lies outside the field.
unsigned dioSuppressMask(const PlayArgs::Assignments& assignments) {
  // With only channel 1 assigned, the result is 0x3FFF with bit 13 cleared, which is 0x1FFF.
  unsigned mask = 0x3FFF;
  for (const PlayArgs::WaveAssignment& assignment : assignments) {
    for (uint32_t c : assignment.channels) {
      const uint64_t bit = 7 * uint64_t{c} + 6;
      if (bit < 14) mask &= ~(1u << bit);
    }
  }
  return mask;
}

// A silent channel 1 in front of a wave makes a one-channel wave play on
// channel 2.
bool secondChannelFlag(const CustomFunctions::Arguments& waves) {
  // Fewer than two values never set the flag, whatever the first one holds.
  return waves.size() >= 2 && waveNameOf(waves[0]).empty();
}

// Only the first two non-constant assignments matter. The result is decided as soon as the second
// is reached: for [1, silent, w], the first is the silent one, so the flag is true. A single wave
// gives false.
bool secondChannelFlag(const PlayArgs::Assignments& assignments) {
  const PlayArgs::WaveAssignment* first = nullptr;
  for (const PlayArgs::WaveAssignment& assignment : assignments) {
    if (assignment.value.varType == VarType::eCONST) continue;
    if (first != nullptr) return !first->wave && waveNameOf(first->value).empty();
    first = &assignment;
  }
  return false;
}

// Gives one entry per device index, with nullopt where no wave was merged, so position d still
// names device d's wave.
std::vector<std::optional<std::string>> slotNames(const std::vector<WavePtr>& waves) {
  std::vector<std::optional<std::string>> names;
  for (const WavePtr& wave : waves) {
    names.push_back(wave ? std::optional<std::string>(wave->name) : std::nullopt);
  }
  return names;
}

// A rate read from a parameter of a function only being checked has no
// value yet, so no range check applies to it.
bool rateIsParameter(const CustomFunctions::Arguments& args, std::size_t before,
                     std::size_t after) {
  // before and after are the positions around parseOptionalRate, so after > before means a rate
  // argument was consumed and args[before] exists.
  return after > before && args[before].subType == VarSubType::eARG;
}

}  // namespace play

using namespace play;

namespace {

// PlayNormal and every variant not listed share the name "playWave", which is used in refusals and
// warnings.
const char* playName(SubFunc variant) {
  switch (variant) {
    case SubFunc::PlayPrefetch: return "prefetch";
    case SubFunc::PlayNow: return "playWaveNow";
    case SubFunc::PlayDigTrigger: return "playWaveDigTrigger";
    default: return "playWave";
  }
}

const char* indexedPlayName(SubFunc variant) {
  switch (variant) {
    case SubFunc::PlayAux: return "playAuxWaveIndexed";
    case SubFunc::PlayNow: return "playWaveIndexedNow";
    default: return "playWaveIndexed";
  }
}

// Runs a wave-table or waveform-generator step; its failures become
// refusals of the built-in.
template <typename F>
auto translated(F step) {
  // The return type follows the step, so both void steps and waveform-returning steps pass through
  // unchanged.
  try {
    return step();
  } catch (const WavetableException& e) {
    VX_THROW(CustomFunctionsValueException(e.what(), 0));
  } catch (const WaveformGeneratorValueException& e) {
    // Only the generator's value exception carries an argument index. The other failures are
    // attributed to argument 0.
    VX_THROW(CustomFunctionsValueException(e.what(), e.argumentIndex));
  } catch (const WaveformGeneratorException& e) {
    VX_THROW(CustomFunctionsValueException(e.what(), 0));
  }
}

// A merge of more channels than the play may use is refused.
void refuseExtraChannels(const WaveformFront& merged, int16_t maxChannels,
                         const std::string& functionName) {
  // The merged wave's channel count is compared after merging, so one wave that already has too
  // many channels is refused as well.
  if (merged.signal.channels > maxChannels) {
    refuseArgument(0, ErrorMessageT::tooManyChannels, functionName, maxChannels,
                   merged.signal.channels);
  }
}

}  // namespace

// --- Built-ins ---------------------------------------------------------------

EvalPtr CustomFunctions::playWave(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("playWave", 0x37);
  // playWave and playWaveNow share the play engine and differ only in the variant, which sets the
  // now flag of the emitted play.
  return play(args, scope, SubFunc::PlayNormal);
}

EvalPtr CustomFunctions::playWaveNow(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("playWaveNow", 0x05);
  return play(args, scope, SubFunc::PlayNow);
}

EvalPtr CustomFunctions::playWaveIndexed(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("playWaveIndexed", 0x05);
  return playIndexed(args, scope, SubFunc::PlayNormal);
}

EvalPtr CustomFunctions::playWaveIndexedNow(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("playWaveIndexedNow", 0x05);
  return playIndexed(args, scope, SubFunc::PlayNow);
}

EvalPtr CustomFunctions::playAuxWaveIndexed(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("playAuxWaveIndexed", 0x05);
  return playIndexed(args, scope, SubFunc::PlayAux);
}

// --- The play engine ---------------------------------------------------------

EvalPtr CustomFunctions::play(const Arguments& args, const ScopePtr& scope, SubFunc variant) {
  const std::string name = playName(variant);
  // The work is charged before any argument check, so a refused call is still counted.
  WorkMeter::charge(WorkMeter::Work::waves, workPrices::playEvaluated);
  if (args.empty()) refuse(ErrorMessageT::functionTooFewArguments, name, 1, 0);
  std::size_t first = 0;
  unsigned trigger = 0;
  // The digital-trigger play takes a constant trigger index of 1 or 2 first, and wave parsing then
  // starts after it.
  if (variant == SubFunc::PlayDigTrigger) {
    const EvalResultValue& input = args[0];
    if (!isConstant(input)) refuse(ErrorMessageT::functionExpectsConst, name);
    // A trigger index that is still a parameter of a function being checked has no value, so
    // nothing is emitted.
    if (input.subType == VarSubType::eARG) return voidResult();
    const int32_t number = input.value.toInt();
    if (number != 1 && number != 2) refuse(ErrorMessageT::indexMustBe, name, "1 or 2");
    trigger = static_cast<unsigned>(number);
    first = 1;
  }
  PlayArgs parsed(config, *wavetableFront, warningCallback, name, false);
  // parse returns the position just after the wave arguments, which is where an optional rate may
  // follow.
  std::size_t position = parsed.parse(args, first);
  const int rate = parseOptionalRate(args, position, name, false);
  EvalPtr result = voidResult();
  // Placeholder arguments end the call before the rate range check, so such calls never reach
  // checkRateRange.
  if (parsed.hasArgPlaceholder()) return result;
  checkRateRange(rate, position - 1);

  // The longest sample length across all assignments is the length every device's merge is
  // extended to, and it also sizes the dummy wait.
  const int length = parsed.getMaxSampleLength();
  const auto& devices = parsed.getAssignments();
  // One slot per device. Devices without assignments keep a null slot.
  std::vector<WavePtr> merged(devices.size());
  unsigned suppress = 0x3FFF;
  bool secondChannel = false;
  for (std::size_t d = 0; d < devices.size(); ++d) {
    if (devices[d].empty()) continue;
    // Only the compiled device supplies the suppress mask and the second-channel flag. Merges for
    // other devices go to the scratch wavetable through otherDevice.
    const bool own = static_cast<int32_t>(d) == config.deviceNumber;
    if (own) {
      suppress = playSuppressMask(devices[d], false);
      secondChannel = secondChannelFlag(devices[d]);
    }
    merged[d] = mergeWaveforms(devices[d], config.playChannels, false, name, length, !own);
  }
  // A null wave here means the compiled device takes no part in this play.
  const WavePtr wave = parsed.assignmentsOf(config.deviceNumber).empty()
                           ? nullptr
                           : merged[static_cast<std::size_t>(config.deviceNumber)];
  if (variant == SubFunc::PlayDigTrigger) checkWaveformMinLengthTrig(wave);
  checkOffspecWaveLength(wave, static_cast<int>(deviceConstants.minPlayLength));

  // A prefetch emits only the prefetch entry and no play, and with no own wave it emits nothing at
  // all.
  if (variant == SubFunc::PlayPrefetch) {
    if (!wave) return result;
    if (!config.fifoAllocation) refuse(ErrorMessageT::explicitPrefetchUnsupported);
    AsmList::Asm entry = asmCommands->asmPrefetch(wave, config.deviceNumber, 0, length);
    entry.node->wavesPerDev = slotNames(merged);
    entry.node->deviceIndex = config.deviceNumber;
    linkEntry(*result, std::move(entry));
    return result;
  }
  // This device plays nothing while others do: it waits as long as they play.
  if (!config.fifoAllocation && !wave) {
    // A dummy waveform as long as the others' play is created, and the wait that follows lasts as
    // long as that play, derived from the same length and rate.
    dummyWaveform(length);
    AsmList::Asm entry = asmCommands->asmDummyPlay();
    entry.node->deviceIndex = config.deviceNumber;
    entry.node->wavesPerDev = slotNames(merged);
    linkEntry(*result, std::move(entry));
    appendEntries(*result, std::move(waitPlay(getWaitTime(length, rate), scope)->asmList));
    return result;
  }
  // The merged waves are the play's own from here on: moved, not copied.
  linkEntry(*result, asmCommands->asmPlay(std::move(merged), config.deviceNumber, secondChannel,
                                     variant == SubFunc::PlayNow, false, rate, suppress, false,
                                     AsmRegister(0), length, AsmRegister(), trigger));
  // The result holds the play entry linked into the chain. The wave memory planner later reads the
  // node's wave names.
  return result;
}

// --- The indexed play engine -------------------------------------------------

EvalPtr CustomFunctions::playIndexed(const Arguments& args, const ScopePtr& scope,
                                     SubFunc variant) {
  // The offset and length follow the wave arguments, and the optional rate comes after them.
  const std::string name = indexedPlayName(variant);
  const bool aux = variant == SubFunc::PlayAux;
  // At least a wave, an offset and a length are needed.
  if (args.size() < 3) refuse(ErrorMessageT::functionTooFewArguments, name, 3, args.size());
  PlayArgs parsed(config, *wavetableFront, warningCallback, name, aux);
  std::size_t position = parsed.parse(args);
  // Two arguments must follow the parsed waves, whatever the argument count checked above.
  if (args.size() < position + 2) refuse(ErrorMessageT::playOffsetWithoutLength, name);
  const std::size_t offsetIndex = position;
  const std::size_t lengthIndex = position + 1;
  const EvalResultValue& offset = args[offsetIndex];
  const EvalResultValue& length = args[lengthIndex];
  if (!isNumberOrVar(offset) || !isNumberOrVar(length)) {
    refuse(ErrorMessageT::playOffsetWithoutLength, name);
  }
  // position now points past the offset and length, so rateIndex is the argument index of the rate
  // if one is given.
  position += 2;
  const std::size_t rateIndex = position;
  const int rate = parseOptionalRate(args, position, name, aux);
  EvalPtr result = voidResult();
  if (aux) {
    if (rateIsParameter(args, rateIndex, position)) return result;
    // For the auxiliary variant, a rate of 4 or lower is refused before the general range check.
    if (rate <= 4) refuse(ErrorMessageT::sampleRateAbove14MHz, name);
  }
  checkRateRange(rate, rateIndex);
  if (!isConstant(length)) refuse(ErrorMessageT::playSampleCountNotConst, name);
  // The length must be a constant because it is written into the play entry as a number of
  // samples.
  const int32_t samples = length.value.toInt();
  // A negative length would play before the start of the wave.
  if (samples < 0) refuseArgument(lengthIndex, ErrorMessageT::invalidArgumentValue, lengthIndex, name);
  // A zero length only warns and emits nothing, even when other arguments are placeholders.
  if (samples == 0) {
    warningCallback(ErrorMessages::format(ErrorMessageT::playLengthZero, name));
    return result;
  }
  if (parsed.hasArgPlaceholder()) return result;

  const auto& own = parsed.assignmentsOf(config.deviceNumber);
  WavePtr wave;
  unsigned suppress = 0x3FFF;
  bool secondChannel = false;
  // Register 0 is the default offset source, used when the offset is neither a constant nor a
  // variable.
  AsmRegister indexOffset(0);
  if (!own.empty()) {
    const ArgumentList waves = aux ? auxiliarySlots(parsed) : waveValues(own);
    // The auxiliary variant uses a fixed mask instead of one derived from the channels.
    suppress = aux ? 0x3FC3 : playSuppressMask(own, false);
    // A minimum length of 0 means mergeOne never extends the wave, so the checks below see the
    // merged wave's own length.
    wave = mergeWaveforms(waves, aux ? config.auxPlayChannels : config.playChannels, aux, name, 0,
                          false);
    secondChannel = secondChannelFlag(waves);
    const int64_t waveLength = static_cast<int64_t>(wave->signal.length);
    if (samples > waveLength) refuseArgument(lengthIndex, ErrorMessageT::playLengthTooLong, name);
    // The merged wave is loaded before the offset checks, and a wavetable failure becomes a
    // refusal.
    translated([&] { wavetableFront->loadWaveform(wave); });
    if (isConstant(offset)) {
      const int32_t start = offset.value.toInt();
      if (start < 0) {
        refuseArgument(offsetIndex, ErrorMessageT::invalidArgumentValue, offsetIndex, name);
      }
      if (start > waveLength) refuseArgument(offsetIndex, ErrorMessageT::playOffsetBeyondWave, name);
      // The sum is taken in 64 bits. For example, a wave of 1024 samples with start 1000 and
      // length 32 reaches 1032 and is refused.
      if (int64_t{start} + samples > waveLength) {
        refuseArgument(lengthIndex, ErrorMessageT::playLengthTooLong, name);
      }
      // A fresh register is loaded with the start (register 0 plus start), and its placeholder
      // entry is linked ahead of the play.
      indexOffset = AsmRegister(Resources::getRegisterNumber());
      asmCommands->addi(result->asmList, indexOffset, AsmRegister(0), start);
      linkEntry(*result, asmCommands->asmSetVarPlaceholder(indexOffset));
    } else if (offset.varType == VarType::eVAR) {
      // A variable offset is used through its own register, and no range check applies.
      indexOffset = offset.reg;
    }
  }
  checkOffspecWaveLength(wave, static_cast<int>(deviceConstants.minPlayLength));
  if (!config.fifoAllocation && !wave) {
    dummyWaveform(samples);
    linkEntry(*result, asmCommands->asmDummyPlay());
    // For example, on a core other than a Kaltor core, 64 samples at rate 0 wait (67 / 4) = 16,
    // plus 3, giving 19 cycles. The auxiliary variant multiplies this by 4.
    const uint32_t cycles = (getWaitTime(samples, rate) + 3) * (aux ? 4u : 1u);
    appendEntries(*result, std::move(waitPlay(cycles, scope)->asmList));
    return result;
  }
  // Only the compiled device's wave goes into the indexed play, with device index 0, the offset
  // register and the sample count.
  linkEntry(*result, asmCommands->asmPlay({wave}, 0, secondChannel, variant == SubFunc::PlayNow, false,
                                     rate, suppress, aux, indexOffset, samples, AsmRegister(), 0));
  return result;
}

// --- The auxiliary play ------------------------------------------------------

EvalPtr CustomFunctions::playAuxWave(const Arguments& args, const ScopePtr& scope) {
  const std::string name = "playAuxWave";
  // playAuxWave is handled here directly rather than through playIndexed, and it uses no offset or
  // length arguments.
  checkFunctionSupported(name, 0x05);
  if (args.empty()) refuse(ErrorMessageT::functionTooFewArguments, name, 1, 0);
  PlayArgs parsed(config, *wavetableFront, warningCallback, name, true);
  std::size_t position = parsed.parse(args);
  const std::size_t rateIndex = position;
  const int rate = parseOptionalRate(args, position, name, true);
  EvalPtr result = voidResult();
  // A rate that is still a function parameter ends the call before the rate checks, as in the
  // indexed auxiliary play.
  if (rateIsParameter(args, rateIndex, position)) return result;
  if (rate <= 4) refuse(ErrorMessageT::sampleRateAbove14MHz, name);
  checkRateRange(rate, rateIndex);
  if (parsed.hasArgPlaceholder()) return result;

  // The longest sample length is used only for the dummy play and its wait.
  const int length = parsed.getMaxSampleLength();
  WavePtr wave;
  unsigned suppress = 0x3FFF;
  if (!parsed.assignmentsOf(config.deviceNumber).empty()) {
    suppress = 0x3FC3;
    wave = mergeWaveforms(auxiliarySlots(parsed), config.auxPlayChannels, true, name, 0, false);
  }
  checkOffspecWaveLength(wave, static_cast<int>(deviceConstants.minPlayLength));
  if (!config.fifoAllocation && !wave) {
    dummyWaveform(length);
    linkEntry(*result, asmCommands->asmDummyPlay());
    // The wait is four times the plain wait time, without the three extra cycles the indexed play
    // adds.
    appendEntries(*result, std::move(waitPlay(getWaitTime(length, rate) * 4u, scope)->asmList));
    return result;
  }
  linkEntry(*result, asmCommands->asmPlay({wave}, 0, false, false, false, rate, suppress, true,
                                     AsmRegister(0), 0, AsmRegister(), 0));
  return result;
}

// One slot per auxiliary channel, filled by the compiled device's waves in
// channel order (a later wave replaces an earlier one). Empty slots get a
// silent wave as long as the first wave, so the interleaved merge keeps
// every channel in its place.
CustomFunctions::ArgumentList CustomFunctions::auxiliarySlots(const PlayArgs& parsed) {
  const auto& own = parsed.assignmentsOf(config.deviceNumber);
  for (const PlayArgs::WaveAssignment& assignment : own) {
    // Every wave of the compiled device is checked for initialization before any slot is filled.
    wavetableFront->checkWaveformInitialized(waveNameOf(assignment.value));
  }
  // A negative channel count gives no slots at all.
  ArgumentList slots(static_cast<std::size_t>(std::max<int16_t>(config.auxPlayChannels, 0)));
  for (const PlayArgs::WaveAssignment& assignment : own) {
    for (uint32_t c : assignment.channels) {
      // Channels outside 1 to the slot count are ignored. For example, with 4 slots and w on
      // channels 1 and 3, the slots become [w, -, w, -].
      if (c >= 1 && c <= slots.size()) slots[c - 1] = assignment.value;
    }
  }
  const bool anyEmpty = std::any_of(slots.begin(), slots.end(), [](const EvalResultValue& slot) {
    return slot.varType == VarType::eNOTYPE;
  });
  // The slots are returned as they are when the device has no waves or when each slot is filled by
  // its own assignment.
  if (own.empty() || (own.size() == slots.size() && !anyEmpty)) return slots;
  const auto firstLength =
      static_cast<int32_t>(wavetableFront->getWaveformSampleLength(waveNameOf(own[0].value)));
  // The silent wave's length comes from the first assignment, even if a later wave is longer.
  const WavePtr silent = translated([&] { return waveformGenerator->call("zeros", {Value(firstLength)}); });
  for (EvalResultValue& slot : slots) {
    if (slot.varType == VarType::eNOTYPE) {
      // Every empty slot gets the same silent wave. In the example above, the slots become [w, z,
      // w, z].
      slot = EvalResultValue{VarType::eWAVE, VarSubType::eNONE, Value(silent->name), AsmRegister()};
    }
  }
  return slots;
}

// --- Merging -----------------------------------------------------------------

WavePtr CustomFunctions::mergeWaveforms(const Arguments& waves, int16_t maxChannels,
                                        bool interleave, const std::string& functionName,
                                        int minLength, bool otherDevice) {
  // Merge values are the wave names followed by one trailing length value.
  std::vector<Value> values;
  uint32_t longest = 0;
  for (const EvalResultValue& wave : waves) {
    const std::string name = waveNameOf(wave);
    if (name.empty()) continue;  // a silent channel
    values.push_back(wave.value);
    longest = std::max(longest, wavetableFront->getWaveformSampleLength(name));
  }
  // A call made only of silent channels is refused on argument 0.
  if (values.empty()) refuseArgument(0, ErrorMessageT::noWaveformInFunction, functionName);
  // The trailing value is the minimum length only when the longest wave is shorter. For example,
  // longest 48 with minimum 64 appends 64, while longest 128 appends 0.
  values.push_back(Value(int64_t{longest} < minLength ? minLength : 0));
  const WavePtr merged = translated([&] {
    // Two values mean exactly one wave plus the length value. Silent channels were dropped above,
    // so several channels holding one wave still take mergeOne.
    return values.size() == 2 ? mergeOne(values, minLength, otherDevice)
                              : mergeSeveral(values, interleave, otherDevice);
  });
  refuseExtraChannels(*merged, maxChannels, functionName);
  return merged;
}

WavePtr CustomFunctions::mergeWaveforms(const PlayArgs::Assignments& assignments,
                                        int16_t maxChannels, bool interleave,
                                        const std::string& functionName, int minLength,
                                        bool otherDevice) {
  // Channel placeholders are numbers; every other assignment is a wave or
  // a silent channel.
  const PlayArgs::WaveAssignment* lone = nullptr;
  // waves counts the non-constant assignments, and lone is left pointing at the last of them.
  std::size_t waves = 0;
  for (const PlayArgs::WaveAssignment& assignment : assignments) {
    if (assignment.value.varType == VarType::eCONST) continue;
    ++waves;
    lone = &assignment;
  }
  // What mergeOne returns for a wave long enough, and what the length
  // lookup refuses first: a wave neither read from a file nor generated.
  const WaveformFront* wave = waves == 1 ? lone->wave.get() : nullptr;
  // The loaded wave object is reused directly only when there is exactly one wave, it is loaded,
  // it is long enough, and it was read from a file or generated. Every other case takes the
  // general merge.
  if (wave == nullptr || int64_t(wave->signal.length) < minLength ||
      (!wave->file && wave->genFunc.empty())) {
    return mergeWaveforms(waveValues(assignments), maxChannels, interleave, functionName,
                          minLength, otherDevice);
  }
  refuseExtraChannels(*lone->wave, maxChannels, functionName);
  // No new waveform is made, so the caller gets the very object held by the assignment.
  return lone->wave;
}

// A single wave long enough plays as it is; a shorter one is zero-extended.
WavePtr CustomFunctions::mergeOne(const std::vector<Value>& values, int minLength,
                                  bool otherDevice) {
  // The first value is the wave's name. The last value is the length, which is not read here.
  WavePtr wave = wavetableFront->getWaveformByName(values[0].toString());
  if (!wave) {
    VX_THROW(WavetableException(
        ErrorMessages::format(ErrorMessageT::noWaveformNamed, values[0].toString())));
  }
  // With a minimum of 0, as the indexed and auxiliary plays pass, this returns at once.
  if (int64_t(wave->signal.length) >= minLength) return wave;
  WaveformGenerator& generator = *waveformGenerator;
  if (!otherDevice) {
    return generator.getOrCreateWaveform(
        "playWave", values, [&generator](const WaveformGenerator::Arguments& a) { return generator.grow(a); });
  }
  // Other devices' merges live in the scratch wavetable. An earlier one made from the same
  // "playWave" values is reused before a new one is added.
  if (WavePtr earlier = scratchWavetableFront->getWaveformByFunDescr("playWave", values)) {
    return earlier;
  }
  return scratchWavetableFront->newWaveform(generator.grow(values), "playWave", values);
}

// The interleaving merge is used only for the compiled device. Other devices always get the plain
// merge, under the "playWave" description.
WavePtr CustomFunctions::mergeSeveral(const std::vector<Value>& values, bool interleave,
                                      bool otherDevice) {
  WaveformGenerator& generator = *waveformGenerator;
  if (!otherDevice) {
    if (interleave) {
      return generator.getOrCreateWaveform(
          "playWaveI", values,
          [&generator](const WaveformGenerator::Arguments& a) { return generator.interleave(a); });
    }
    return generator.getOrCreateWaveform(
        "playWave", values, [&generator](const WaveformGenerator::Arguments& a) { return generator.merge(a); });
  }
  if (WavePtr earlier = scratchWavetableFront->getWaveformByFunDescr("playWave", values)) {
    return earlier;
  }
  return scratchWavetableFront->newWaveform(generator.merge(values), "playWave", values);
}

// --- Lengths, waits and rates ------------------------------------------------

void CustomFunctions::checkWaveformMinLengthTrig(const WavePtr& wave) const {
  // A null wave passes, since the device then plays nothing.
  if (wave && wave->signal.length < deviceConstants.minDigTriggerWaveLength) {
    refuse(ErrorMessageT::digTriggerWaveTooShort,
           std::to_string(deviceConstants.minDigTriggerWaveLength));
  }
}

int CustomFunctions::checkPlayMinLength(int length) const {
  const auto minimum = static_cast<int64_t>(deviceConstants.minPlayLength);
  // For example, with a minimum of 32, a length of 16 warns and 32 is returned in its place.
  if (length >= minimum) return length;
  warningCallback(ErrorMessages::format(ErrorMessageT::playLengthBelowMinimum, length, minimum));
  return static_cast<int>(minimum);
}

int CustomFunctions::checkPlayAlignment(int length) const {
  const int64_t alignment = deviceConstants.playGranularity;
  // A granularity of 0 disables the check. Otherwise a misaligned length is raised to the next
  // multiple: with granularity 16, 40 becomes 16 × (2 + 1) = 48.
  if (alignment == 0 || length % alignment == 0) return length;
  const int64_t extended = alignment * (length / alignment + 1);
  warningCallback(
      ErrorMessages::format(ErrorMessageT::playLengthNotAligned, length, alignment, extended));
  // The rounded length is capped at INT_MAX before narrowing to int.
  return static_cast<int>(std::min<int64_t>(extended, INT_MAX));
}

void CustomFunctions::checkOffspecWaveLength(const WavePtr& wave, int minLength) const {
  if (!wave) return;
  const uint64_t length = wave->signal.length;
  const uint64_t alignment = deviceConstants.playGranularity;
  // At most one warning is given per call: a wave that is too short is not also reported as
  // misaligned.
  if (static_cast<int64_t>(length) < minLength) {
    warningCallback(ErrorMessages::format(ErrorMessageT::waveBelowMinimumLength, wave->name,
                                          length, std::to_string(minLength)));
  } else if (alignment != 0 && length % alignment != 0) {
    // For example, 100 samples with granularity 16 round up to 112. The wave's own minimum length
    // is used if it is larger, and a negative minimum counts as 0.
    const uint64_t rounded = (length / alignment + 1) * alignment;
    const uint64_t extended =
        std::max<uint64_t>(rounded, static_cast<uint64_t>(std::max(wave->minLengthSamples, 0)));
    warningCallback(ErrorMessages::format(ErrorMessageT::waveSizeNotAligned, wave->name, length,
                                          alignment, extended));
  }
}

// Kaltor cores count in units of 8 samples, less the 3 cycles the play
// itself takes; the others count 4 samples a cycle in 32 bits.
uint32_t CustomFunctions::getWaitTime(int length, int rate) const {
  // The rate acts as a left shift of the sample count, clamped to 0 through 32 so negative rates
  // count as 0.
  const int shift = std::clamp(rate, 0, 32);
  if (config.deviceType == AwgDeviceType::Kaltor) {
    // For example, 64 samples at rate 0 give 71 / 8 = 8, less 3, which is 5. Results below 4 give
    // 0.
    const uint64_t t = (static_cast<uint64_t>(int64_t{length} + 7) << shift) / 8;
    return t >= 4 ? static_cast<uint32_t>(t - 3) : 0;
  }
  const auto scaled = static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<uint64_t>(int64_t{length} + 3) << shift));
  return static_cast<uint32_t>(scaled / 4);
}

EvalPtr CustomFunctions::waitPlay(uint32_t cycles, const ScopePtr&) const {
  EvalPtr result = voidResult();
  // Each wait takes a fresh register loaded from register 0 with the cycle count, which is then
  // handed to suser.
  const AsmRegister duration(Resources::getRegisterNumber());
  asmCommands->addi(result->asmList, duration, AsmRegister(0), static_cast<int>(cycles));
  result->addAssembler(asmCommands->suser(duration, 30u));
  return result;
}

// The rate field of the play configuration has 4 bits.
void CustomFunctions::checkRateRange(int rate, std::size_t argumentIndex) {
  // Besides 0 to 15, -1 also passes the check.
  if (rate < -1 || rate > 15) {
    refuseArgument(argumentIndex, ErrorMessageT::valueOutOfRangeForBits, rate, 4);
  }
}

void CustomFunctions::dummyWaveform(int samples) {
  // The dummy waveform is made by the generator, and its failures become refusals of the built-in.
  translated([&] { waveformGenerator->createDummyWaveform(samples); });
}

}  // namespace vexor
