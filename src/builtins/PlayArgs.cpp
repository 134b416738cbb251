/*
 * Parses the wave and channel arguments of one play built-in into per-device assignments, loading
 * each named wave as it goes. `parse` finds where the wave arguments end and picks the in-order or
 * the numbered form by the first argument. Both forms add to `assignments`, one list per device,
 * by splitting a 0-based global channel into device = channel / channelsPerDevice and local =
 * channel % channelsPerDevice + 1. Each assignment keeps the wave it loaded, so
 * `getMaxSampleLength` reads it there instead of looking the name up again. The free functions
 * read the optional rate that may follow the waves.
 */
#include "builtins/PlayArgs.h"

#include "builtins/BuiltinSupport.h"
#include "builtins/CustomFunctionsException.h"
#include "builtins/CustomFunctionsValueException.h"
#include "device/AWGCompilerConfig.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "waveforms/WavetableException.h"
#include "waveforms/WavetableFront.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <set>

namespace vexor {

using namespace builtin;

namespace {

bool isWaveOrString(const EvalResultValue& value) {
  return value.varType == VarType::eWAVE || value.varType == VarType::eSTRING;
}

// Holds a channel of a multi-channel wave after its first.
const EvalResultValue channelPlaceholder{VarType::eCONST, VarSubType::eNONE, Value(-1),
                                         AsmRegister()};

}  // namespace

std::string waveNameOf(const EvalResultValue& value) {
  return value.value.isUnset() ? std::string() : value.value.toString();
}

// maxChannels is the per-device count times the grouping (2 × 2 = 4, for instance), while the
// device lists are capped at 64; a channel whose device lies beyond the lists is dropped by
// addLocalChannel or refused through addChannelWave.
PlayArgs::PlayArgs(const AWGCompilerConfig& config, WavetableFront& wavetable,
                   const WarningCallback& warningCallback, const std::string& functionName,
                   bool auxChannels)
    : wavetable(wavetable),
      warningCallback(warningCallback),
      functionName(functionName),
      channelsPerDevice(auxChannels ? config.auxPlayChannels : config.playChannels),
      maxChannels(static_cast<int16_t>(channelsPerDevice * config.channelGrouping)),
      assignments(static_cast<std::size_t>(std::clamp(config.channelGrouping, 0, 64))) {}

std::size_t PlayArgs::parse(const Arguments& arguments, std::size_t first) {
  if (first >= arguments.size()) {
    VX_THROW(CustomFunctionsException(
        ErrorMessages::format(ErrorMessageT::expectsWaveformName, functionName)));
  }
  // end stays at the size when no wave or text follows `first`, else it is one past the last one:
  // for (1, w, 10) from 0 it is 2, leaving the 10 to the caller. The placeholder flag looks at
  // every argument from `first`, those past `end` included.
  std::size_t end = arguments.size();
  for (std::size_t i = first; i < arguments.size(); ++i) {
    if (isWaveOrString(arguments[i])) end = i + 1;
    if (arguments[i].subType == VarSubType::eARG) argPlaceholder = true;
  }
  // The first argument alone picks the form: a wave or text means the in-order form, anything else
  // the numbered one; a mix is refused inside either.
  const int count = isWaveOrString(arguments[first])
                        ? parseImplicitChannels(arguments, first, end)
                        : parseExplicitChannels(arguments, first, end);
  // count is channels for the in-order form but assignments for the numbered one.
  if (count > maxChannels) {
    refuseArgument(first, ErrorMessageT::tooManyChannels, functionName, maxChannels, count);
  }
  return end;
}

int PlayArgs::parseImplicitChannels(const Arguments& arguments, std::size_t first,
                                    std::size_t last) {
  std::size_t channel = 0;
  for (std::size_t index = first; index < last; ++index) {
    const EvalResultValue& argument = arguments[index];
    if (isNumberOrVar(argument)) {
      refuseArgument(index, ErrorMessageT::mixedNumberedChannels, functionName);
    }
    WaveAssignment* assignment = addChannelWave(channel, argument);
    if (assignment == nullptr) {
      refuseArgument(index, ErrorMessageT::invalidPlayChannel, channel + 1, maxChannels);
    }
    // A parameter takes exactly one channel and loads nothing, so its assignment keeps a null
    // wave.
    if (argument.subType == VarSubType::eARG) {
      ++channel;
      continue;
    }
    const auto wave = secureLoadWaveform(waveNameOf(argument), index);
    // Stored before the placeholders are added: those may grow the same device's list and move its
    // items, which would leave `assignment` pointing at a moved element.
    assignment->wave = wave;
    // A wave of no channels still takes the channel it was given.
    const std::size_t width = std::max<std::size_t>(wave->signal.channels, 1);
    // A 2-channel wave at channel 0 adds a placeholder at channel 1 and moves `channel` to 2; with
    // 2 channels per device both sit in device 0, as local channels 1 and 2.
    for (std::size_t extra = 1; extra < width; ++extra) {
      if (addChannelWave(channel + extra, channelPlaceholder) == nullptr) {
        refuseArgument(index, ErrorMessageT::invalidPlayChannel, channel + extra + 1, maxChannels);
      }
    }
    channel += width;
  }
  return static_cast<int>(std::min<std::size_t>(channel, INT_MAX));
}

int PlayArgs::parseExplicitChannels(const Arguments& arguments, std::size_t first,
                                    std::size_t last) {
  int count = 0;
  std::size_t index = first;
  while (index < last) {
    if (!isNumberOrVar(arguments[index])) {
      refuseArgument(index, ErrorMessageT::mixedNumberedChannels, functionName);
    }
    // The group's channel numbers, 0-based; a parameter's number is unknown
    // while its function is only checked, so it names no channel.
    std::vector<std::size_t> group;
    std::set<double> seen;
    // Consumes the run of consts that forms one group; the first argument that is not a const ends
    // it and is taken as the group's wave. `seen` is per group, so one channel named in two groups
    // is not refused here.
    for (; arguments[index].varType == VarType::eCONST; ++index) {
      const EvalResultValue& number = arguments[index];
      if (number.subType != VarSubType::eARG) {
        const double c = std::trunc(number.value.toDouble());
        // Written as a negation so that a NaN, which fails both comparisons, is refused too; 2.7
        // truncates to 2 and passes when maxChannels is at least 2.
        if (!(c >= 1 && c <= maxChannels)) {
          refuseArgument(index, ErrorMessageT::invalidPlayChannel, c, maxChannels);
        }
        if (!seen.insert(c).second) refuseArgument(index, ErrorMessageT::channelDefinedTwice, c);
        group.push_back(static_cast<std::size_t>(c) - 1);
      }
      // A const in the last position means the run reaches the end with no wave after it.
      if (index + 1 == last) {
        refuseArgument(last, ErrorMessageT::noWaveformInFunction, functionName);
      }
    }
    const EvalResultValue& wave = arguments[index];
    const std::string name = waveNameOf(wave);
    // An empty text or wave is a silent channel; a number or register given
    // as the wave is looked up, and fails.
    const bool silent = isWaveOrString(wave) && name.empty();
    std::shared_ptr<WaveformFront> loaded;
    if (wave.subType != VarSubType::eARG && !silent) {
      loaded = secureLoadWaveform(name, index);
      if (loaded->signal.channels > 1) {
        refuseArgument(index, ErrorMessageT::waveChannelCountMismatch, name, 1,
                       loaded->signal.channels);
      }
    }
    // With 2 channels per device, the group {0, 2} (channels 1 and 3) becomes local channel 1 on
    // device 0 and local channel 1 on device 1: two assignments sharing one wave, each counted.
    std::vector<Channels> perDevice(assignments.size());
    for (std::size_t channel : group) addLocalChannel(channel, perDevice);
    for (std::size_t device = 0; device < perDevice.size(); ++device) {
      if (perDevice[device].empty()) continue;
      WaveAssignment& assignment = assignments[device].emplace_back(wave);
      assignment.channels = std::move(perDevice[device]);
      assignment.wave = loaded;
      ++count;
    }
    // The group's wave was the last argument; otherwise the next argument starts a new group.
    if (index + 1 == last) return count;
    ++index;
  }
  return count;
}

void PlayArgs::addLocalChannel(std::size_t channel, std::vector<Channels>& perDevice) const {
  // Channel 5 at 4 per device falls on device 1 as local channel 2; a device past the list is
  // skipped silently.
  const std::size_t device = channel / static_cast<std::size_t>(channelsPerDevice);
  if (device >= perDevice.size()) return;
  perDevice[device].push_back(
      static_cast<uint32_t>(channel % static_cast<std::size_t>(channelsPerDevice) + 1));
}

PlayArgs::WaveAssignment* PlayArgs::addChannelWave(std::size_t channel,
                                                   const EvalResultValue& value) {
  // The first test keeps the divisions below from dividing by zero; a maxChannels of zero or less
  // admits no channel.
  if (channelsPerDevice <= 0 || maxChannels <= 0 ||
      channel >= static_cast<std::size_t>(maxChannels)) {
    return nullptr;
  }
  const std::size_t device = channel / static_cast<std::size_t>(channelsPerDevice);
  if (device >= assignments.size()) return nullptr;
  const auto local = static_cast<uint32_t>(channel % static_cast<std::size_t>(channelsPerDevice) + 1);
  // Made in place: its value and channel are not built aside and moved in.
  WaveAssignment& assignment = assignments[device].emplace_back(value);
  assignment.channels.push_back(local);
  // The pointer stays valid only until this device's list grows again.
  return &assignment;
}

std::shared_ptr<WaveformFront> PlayArgs::secureLoadWaveform(const std::string& name,
                                                            std::size_t argumentIndex) {
  auto wave = wavetable.getWaveformByName(name);
  if (!wave) refuseArgument(argumentIndex, ErrorMessageT::waveformDoesNotExist, name);
  // A name shared by several waves still loads; the warning names the file of the one found, or an
  // empty name when it has no file.
  if (wave->duplicateName && warningCallback) {
    warningCallback(ErrorMessages::format(ErrorMessageT::waveNotUnique, name,
                                          wave->file ? wave->file->fileName : std::string()));
  }
  try {
    wavetable.loadWaveform(wave);
  } catch (const WavetableException& e) {
    // A load failure is passed on with the argument index, so the refusal points at the wave
    // argument.
    VX_THROW(CustomFunctionsValueException(e.what(), argumentIndex));
  }
  return wave;
}

int PlayArgs::getMaxSampleLength() const {
  std::size_t longest = 0;
  for (const auto& device : assignments) {
    for (const WaveAssignment& assignment : device) {
      // A parameter ends the scan of this device's list only; the next device is still read.
      // Consts are placeholders and hold no wave of their own.
      if (assignment.value.subType == VarSubType::eARG) break;
      if (assignment.value.varType == VarType::eCONST) continue;
      const WaveformFront* wave = assignment.wave.get();
      std::shared_ptr<WaveformFront> found;
      // A silent channel (empty name) has no wave and is skipped; any other assignment without a
      // stored wave is looked up by name, and a refusal there points at argument 0.
      if (wave == nullptr) {
        const std::string name = waveNameOf(assignment.value);
        if (name.empty()) continue;
        found = wavetable.getWaveformByName(name);
        if (!found) refuseArgument(0, ErrorMessageT::noWaveformNamed, name);
        wave = found.get();
      }
      // A wave with neither a file nor a generating function has no samples to measure.
      if (!wave->file && wave->genFunc.empty()) {
        refuseArgument(0, ErrorMessageT::uninitializedWaveform);
      }
      longest = std::max(longest, wave->signal.length);
    }
  }
  return static_cast<int>(std::min<std::size_t>(longest, INT_MAX));
}

const PlayArgs::Assignments& PlayArgs::assignmentsOf(int32_t device) const {
  static const Assignments none;
  // The static empty list lets any device number, negative or too large, get a reference that
  // outlives the call.
  if (device < 0 || static_cast<std::size_t>(device) >= assignments.size()) return none;
  return assignments[static_cast<std::size_t>(device)];
}

int getPlayRate(const EvalResultValue& value, const std::string& functionName, bool auxRate) {
  if (value.varType != VarType::eCONST && value.varType != VarType::eCVAR) {
    VX_THROW(CustomFunctionsException(ErrorMessages::format(ErrorMessageT::sampleRateNotConst,
                                                            functionName, str(value.varType))));
  }
  // Widened to 64 bits so that subtracting 2 from the smallest int cannot overflow: INT_MIN gives
  // INT_MIN − 2, which the clamp brings back to INT_MIN.
  const int64_t rate = int64_t{value.value.toInt()} - (auxRate ? 2 : 0);
  return static_cast<int>(std::max<int64_t>(rate, INT_MIN));
}

int parseOptionalRate(const PlayArgs::Arguments& arguments, std::size_t& position,
                      const std::string& functionName, bool auxRate) {
  int rate = auxRate ? 5 : -1;
  // Only exactly one remaining argument is read as the rate. With (w, 100, 3) and position 1, two
  // remain, so none is read and the check below refuses argument 1.
  if (arguments.size() == position + 1) {
    rate = getPlayRate(arguments[position], functionName, auxRate);
    ++position;
  }
  if (position != arguments.size()) {
    refuseArgument(position, ErrorMessageT::mixedNumberedChannels, functionName);
  }
  return rate;
}

}  // namespace vexor
