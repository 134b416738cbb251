#pragma once
// The wave and channel arguments of one play built-in: for each device of
// the channel grouping, which wave plays on which of its channels. Waves are
// given either in order (`playWave(w1, w2)`: channels 1, 2, ...) or in groups
// of channel numbers followed by one wave (`playWave(1, 2, w)`); a trailing
// rate belongs to the caller. Every named wave is loaded while parsing.

#include "eval/EvalResultValue.h"

#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vexor {

struct AWGCompilerConfig;
class WavetableFront;
class WaveformFront;

class PlayArgs {
 public:
  using Arguments = std::span<const EvalResultValue>;
  using WarningCallback = std::function<void(const std::string&)>;

  // Local channel numbers (from 1). A play names a channel or two of a
  // device and a device or two: held in place, a parse of a play allocates
  // nothing for them.
  using Channels = boost::container::small_vector<uint32_t, 2>;

  // One wave and the local channels (from 1) of its device it plays on. A
  // const value (-1) holds a channel of a multi-channel wave given without
  // channel numbers: it occupies the channel and names no wave of its own.
  struct WaveAssignment {
    // Spelt out for emplace_back, which clang before 16 cannot use to
    // initialise an aggregate from parentheses.
    explicit WaveAssignment(const EvalResultValue& v) : value(v) {}

    EvalResultValue value;
    Channels channels;
    // The wave the value named, as the parse loaded it: later steps of the
    // call read it here instead of looking the name up again. Null for a
    // placeholder, a silent channel and a parameter.
    std::shared_ptr<WaveformFront> wave = nullptr;
  };
  // The assignments of one device, and those of every device of the grouping.
  using Assignments = boost::container::small_vector<WaveAssignment, 1>;
  using DeviceAssignments = boost::container::small_vector<Assignments, 2>;

  // `auxChannels` selects the auxiliary channel count of a device. A
  // parse lives within one built-in call, so it refers to the table, the
  // callback and the call's name rather than holding copies.
  PlayArgs(const AWGCompilerConfig& config, WavetableFront& wavetable,
           const WarningCallback& warningCallback, const std::string& functionName,
           bool auxChannels);

  // Parses arguments[first..] and returns the position one past the last
  // wave or string argument (the end when there is none); what follows is
  // the caller's. Argument indices in refusals count in `arguments`.
  std::size_t parse(const Arguments& arguments, std::size_t first = 0);

  // The waves in order from channel 1; returns the channels used.
  int parseImplicitChannels(const Arguments& arguments, std::size_t first, std::size_t last);
  // Groups of channel numbers, each followed by its wave; returns the
  // number of assignments made.
  int parseExplicitChannels(const Arguments& arguments, std::size_t first, std::size_t last);

  // Assigns `value` to the 0-based global channel; null beyond the last.
  WaveAssignment* addChannelWave(std::size_t channel, const EvalResultValue& value);

  // The named wave, its samples loaded; message 226 names the argument.
  std::shared_ptr<WaveformFront> secureLoadWaveform(const std::string& name,
                                                    std::size_t argumentIndex);

  // The longest wave of the call in samples per channel, 0 for none.
  int getMaxSampleLength() const;

  const DeviceAssignments& getAssignments() const { return assignments; }
  // The assignments of one device; empty for a device outside the grouping.
  const Assignments& assignmentsOf(int32_t device) const;
  bool hasArgPlaceholder() const { return argPlaceholder; }
  int16_t getMaxChannels() const { return maxChannels; }

 private:
  // Adds the 0-based global channel to its device's list as a local one.
  void addLocalChannel(std::size_t channel, std::vector<Channels>& perDevice) const;

  WavetableFront& wavetable;
  const WarningCallback& warningCallback;
  const std::string& functionName;
  int16_t channelsPerDevice;
  int16_t maxChannels;
  DeviceAssignments assignments;
  bool argPlaceholder = false;
};

// The name a wave argument gives: its value as text, "" when it has none.
std::string waveNameOf(const EvalResultValue& value);

// The rate an argument gives (const or cvar only; message 159 otherwise),
// minus 2 under the auxiliary rule.
int getPlayRate(const EvalResultValue& value, const std::string& functionName, bool auxRate);

// The optional rate at `position`: read when exactly one argument remains,
// else -1 (5 under the auxiliary rule). Anything left after it is refused
// (237). `position` moves past the rate.
int parseOptionalRate(const PlayArgs::Arguments& arguments, std::size_t& position,
                      const std::string& functionName, bool auxRate);

}  // namespace vexor
