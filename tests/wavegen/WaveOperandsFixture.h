#pragma once
// Input waves for the wave operations, registered straight into the table:
// data waves with chosen samples and marker bytes, and placeholders.

#include "WaveformGeneratorFixture.h"
#include "waveforms/Signal.h"
#include "waveforms/WaveformFront.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexor::testing {

// A call's arguments and what it must throw.
struct Refusal {
  std::vector<Value> args;
  Failure failure;
};

class WaveOperandsFixture : public WaveformGeneratorFixture {
 protected:
  // A data wave of interleaved samples; marker bytes default to 0, and the
  // marker bits are their OR per channel, as in any wave the system makes.
  std::string wave(std::vector<double> samples, std::vector<uint8_t> markers = {},
                   uint16_t channels = 1) {
    if (markers.empty()) markers.assign(samples.size(), 0);
    MarkerBitsPerChannel bits(channels, 0);
    for (std::size_t i = 0; i < markers.size(); ++i) bits[i % channels] |= markers[i];
    std::size_t length = samples.size() / channels;
    return add(Signal(std::move(samples), std::move(markers), std::move(bits), channels, false,
                      length));
  }

  std::string placeholder(std::size_t length, MarkerBitsPerChannel bits = {0}) {
    return add(Signal(Signal::ReserveOnly{}, length, bits));
  }

  // Any signal, also one no operation would make (such as an oversized
  // placeholder, to reach the size checks).
  std::string add(Signal signal) {
    return table->newWaveform(std::move(signal), "input", {Value(++inputs)})->name;
  }

  const Signal& signalOf(const std::string& name) const {
    return table->getWaveformByName(name)->signal;
  }

  const Signal& run(const std::string& function, const std::vector<Value>& args) {
    return generator.call(function, args)->signal;
  }

  static std::string amplitudeWarning(const std::string& name) {
    return name + " has a higher amplitude than 1.0, waveform amplitude will be limited to 1.0";
  }

  const std::string lengthWarning =
      "the given waveforms are not of same length, shorter waveforms will be filled with zeros "
      "to match the length of the longest waveform";

 private:
  int inputs = 0;
};

}  // namespace vexor::testing
