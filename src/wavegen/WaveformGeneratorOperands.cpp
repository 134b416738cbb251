// What the wave operations share: reading the waves of an argument list,
// treating placeholders as zeros, bounding result sizes and building a
// result from finished sample lists.

#include "wavegen/WaveformGenerator.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "wavegen/WaveformGeneratorException.h"
#include "wavegen/WaveformGeneratorValueException.h"
#include "waveforms/WavetableFront.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vexor {

namespace {

// ORs marker byte i into the bits of channel i mod channels; one channel,
// the common case, is a plain reduction.
void orMarkersPerChannel(const std::vector<uint8_t>& markers, MarkerBitsPerChannel& bits,
                         std::size_t channels) {
  if (channels == 1) {
    uint8_t all = 0;
    for (uint8_t marker : markers) all |= marker;
    bits[0] |= all;
    return;
  }
  std::size_t c = 0;
  for (uint8_t marker : markers) {
    bits[c] |= marker;
    if (++c == channels) c = 0;
  }
}

}  // namespace

WaveformGenerator::WavePtr WaveformGenerator::readListWave(const Value& value, int position,
                                                           const std::string& name) {
  if (!value.isString()) {
    VX_THROW(WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::expectsOnlyWaveforms, name)));
  }
  std::string waveName = value.toString();
  auto wave = wavetable->getWaveformByName(waveName);
  if (!wave) {
    VX_THROW(WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::unknownWaveformInOperation, name, waveName),
        position));
  }
  wavetable->loadWaveform(wave);
  return wave;
}

// Sizes come from the program (lengths, interpolation lengths, channel
// counts), so the product is formed in 64 bits and compared by division.
void WaveformGenerator::checkResultSize(uint64_t frames, uint64_t channels,
                                        const std::string& name, int position) {
  if (channels != 0 && frames > Signal::maxSamples / channels) {
    VX_THROW(WaveformGeneratorValueException(
        "function '" + name + "' would make a waveform of " + std::to_string(channels) +
            " channel(s) x " + std::to_string(frames) + " samples, above the limit of " +
            std::to_string(Signal::maxSamples) + " samples per waveform",
        position));
  }
}

namespace {

// The zeros a reserve-only signal lacks to hold its whole length as data.
uint64_t missingOf(const Signal& signal) {
  if (!signal.reserveOnly) return 0;
  const uint64_t count = Signal::checkedSampleCount(signal.length, signal.channels);
  return count - std::min<uint64_t>(count, signal.samples.size());
}

}  // namespace

// Only placeholders are looked for among the waves counted before, each in
// one look-up: a call may name hundreds of thousands of them.
uint64_t WaveformGenerator::missingSamples(const std::vector<WavePtr>& waves) {
  uint64_t total = 0;
  std::unordered_set<const WaveformFront*> counted;
  for (const WavePtr& wave : waves) {
    const uint64_t missing = missingOf(wave->signal);
    if (missing != 0 && counted.insert(wave.get()).second) total += missing;
  }
  return total;
}

void WaveformGenerator::fillReserved(Signal& signal) {
  if (!signal.reserveOnly) {
    return;
  }
  const uint64_t missing = missingOf(signal);
  if (missing != 0) {
    checkSamples(missing);
    if (sampleCallback) sampleCallback(missing);
  }
  auto count = Signal::checkedSampleCount(signal.length, signal.channels);
  if (signal.samples.size() < count) signal.samples.resize(count, 0.0);
  if (signal.markers.size() < count) signal.markers.resize(count, 0);
}

// The same signal as appending every (sample, marker) pair to an empty one
// with these marker bits, without a division per sample.
Signal WaveformGenerator::fromSamples(std::vector<double>&& samples,
                                      std::vector<uint8_t>&& markers,
                                      MarkerBitsPerChannel markerBits) {
  auto channels = static_cast<uint16_t>(markerBits.size());
  std::size_t length = 0;
  if (channels != 0) {
    orMarkersPerChannel(markers, markerBits, channels);
    length = samples.size() / channels;
  }
  return Signal(std::move(samples), std::move(markers), std::move(markerBits), channels, false,
                length);
}

}  // namespace vexor
