// Joining waves in time and combining them sample by sample. Results are
// never clamped: the sample packing limits them later, which warning 84
// announces. A placeholder read as data counts as zeros.

#include "wavegen/WaveformGenerator.h"
#include "wavegen/WaveformGeneratorSupport.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "wavegen/WaveformGeneratorException.h"
#include "wavegen/WaveformGeneratorValueException.h"
#include "waveforms/WaveformFront.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexor {

namespace {

bool outsideUnitRange(double value) {
  return value > 1.0 || value < -1.0;
}

void refuseTooFewArguments(const std::vector<Value>& args, const std::string& name) {
  if (args.size() < 2) {
    VX_THROW(WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::functionTooFewArguments, name, 2, args.size())));
  }
}

void refuseChannelCount(const Signal& signal, uint16_t expected, const Value& argument,
                        int position, const std::string& name) {
  if (signal.channels != expected) {
    VX_THROW(WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::inconsistentWaveChannels, name, argument.toString(),
                              signal.channels, expected),
        position));
  }
}

void orMarkerBits(MarkerBitsPerChannel& into, const MarkerBitsPerChannel& from) {
  for (std::size_t e = 0; e < into.size() && e < from.size(); ++e) {
    into[e] |= from[e];
  }
}

// Appends n frames leading from `from` (not repeated) to `to` (reached), one
// sample per channel, each marker byte the OR of both ends' and ORed into the
// bits of its channel.
void appendInterpolated(int n, const std::vector<double>& from, const std::vector<double>& to,
                        const std::vector<uint8_t>& fromMarkers,
                        const std::vector<uint8_t>& toMarkers, std::vector<double>& samples,
                        std::vector<uint8_t>& markers, MarkerBitsPerChannel& bits) {
  if (n <= 0) {
    return;
  }
  samples.reserve(samples.size() + static_cast<std::size_t>(n) * from.size());
  markers.reserve(markers.size() + static_cast<std::size_t>(n) * from.size());
  double steps = n;
  for (int s = 1; s <= n; ++s) {
    for (std::size_t j = 0; j < from.size(); ++j) {
      double step = s;
      samples.push_back((to[j] - from[j]) * step / steps + from[j]);
      markers.push_back(static_cast<uint8_t>(toMarkers[j] | fromMarkers[j]));
    }
  }
  for (std::size_t j = 0; j < from.size() && j < bits.size(); ++j) {
    bits[j] |= static_cast<uint8_t>(toMarkers[j] | fromMarkers[j]);
  }
}

// The transition from the last frame joined so far to the first frame of
// next, written straight behind it: a transition made apart and appended
// would take as much room again as the gap it fills. A side without a whole
// frame has nothing to lead from or to, so the gap stays without transition.
void appendTransition(Signal& result, const Signal& next, int n, uint16_t channels) {
  if (channels == 0 || result.samples.size() < channels || next.samples.size() < channels) {
    return;
  }
  auto last = result.samples.size() - channels;
  std::vector<double> from(result.samples.begin() + last, result.samples.end());
  std::vector<uint8_t> fromMarkers(result.markers.begin() + last, result.markers.end());
  std::vector<double> to(next.samples.begin(), next.samples.begin() + channels);
  std::vector<uint8_t> toMarkers(next.markers.begin(), next.markers.begin() + channels);
  appendInterpolated(n, from, to, fromMarkers, toMarkers, result.samples.edit(),
                     result.markers.edit(), result.markerBits);
  result.length = result.samples.size() / channels;
}

// Samples and marker bytes run in separate loops over raw pointers: a byte
// store may alias anything, and would otherwise keep both from vectorising.

// Adds wave into the running sums; true when a partial sum left [-1, 1].
// Samples beyond the wave's end contribute nothing.
bool addInto(std::vector<double>& sums, std::vector<uint8_t>& markers, const Signal& wave) {
  std::size_t count = std::min(wave.samples.size(), sums.size());
  double* sum = sums.data();
  const double* sample = wave.samples.data();
  bool overflow = false;
  for (std::size_t p = 0; p < count; ++p) {
    sum[p] += sample[p];
    overflow |= outsideUnitRange(sum[p]);
  }
  uint8_t* marker = markers.data();
  const uint8_t* byte = wave.markers.data();
  for (std::size_t p = 0; p < count; ++p) {
    marker[p] |= byte[p];
  }
  return overflow;
}

// Multiplies wave into the running products; beyond the wave's end the
// product and its marker become 0. Marker bytes multiply modulo 256.
bool multiplyInto(std::vector<double>& products, std::vector<uint8_t>& markers,
                  const Signal& wave) {
  std::size_t count = std::min(wave.samples.size(), products.size());
  double* product = products.data();
  const double* sample = wave.samples.data();
  bool overflow = false;
  for (std::size_t p = 0; p < count; ++p) {
    product[p] *= sample[p];
    overflow |= outsideUnitRange(product[p]);
  }
  uint8_t* marker = markers.data();
  const uint8_t* byte = wave.markers.data();
  for (std::size_t p = 0; p < count; ++p) {
    marker[p] = static_cast<uint8_t>(marker[p] * byte[p]);
  }
  std::fill(products.begin() + count, products.end(), 0.0);
  std::fill(markers.begin() + count, markers.end(), uint8_t{0});
  return overflow;
}

}  // namespace

// Waves, then optionally an interpolation length that ends the list. The
// channel count is fixed by the first wave that has channels; waves without
// any (empty cut results) may stand before it.
Signal WaveformGenerator::join(const Arguments& args) {
  refuseTooFewArguments(args, "join");
  std::vector<WavePtr> waves;
  MarkerBitsPerChannel markerBits;
  uint16_t channels = 0;
  uint64_t frames = 0;
  bool allReserved = true;
  int n = 0;
  for (std::size_t k = 0; k < args.size(); ++k) {
    int position = static_cast<int>(k + 1);
    if (!args[k].isString()) {
      if (position <= 2) {
        VX_THROW(WaveformGeneratorException(errMsg[ErrorMessageT::joinExpectsTwoWaveforms]));
      }
      n = readPositiveInt(args[k], std::to_string(position) + " (interpolation length)", position,
                          "join");
      break;  // anything after the interpolation length is ignored
    }
    auto wave = readListWave(args[k], position, "join");
    const Signal& signal = wave->signal;
    frames += signal.length;
    if (channels == 0) {
      channels = signal.channels;
      markerBits.resize(channels, 0);
    } else {
      refuseChannelCount(signal, channels, args[k], position, "join");
    }
    orMarkerBits(markerBits, signal.markerBits);
    allReserved = allReserved && signal.reserveOnly;
    waves.push_back(std::move(wave));
  }
  // A placeholder join counts the interpolation length once, whatever the
  // number of gaps; a join with data gets it in every gap.
  if (allReserved) {
    checkResultSize(frames + n, channels, "join", 0);
    return Signal(Signal::ReserveOnly{}, frames + n, markerBits);
  }
  frames += static_cast<uint64_t>(n) * (waves.size() - 1);
  checkResultSize(frames, channels, "join", 0);
  checkSamples(frames * channels, waves);
  for (auto& wave : waves) fillReserved(wave->signal);
  Signal result(0, markerBits);
  result.samples.reserve(frames * channels);
  result.markers.reserve(frames * channels);
  for (std::size_t k = 0; k < waves.size(); ++k) {
    result.append(waves[k]->signal);
    if (n != 0 && k + 1 < waves.size()) {
      appendTransition(result, waves[k + 1]->signal, n, channels);
    }
  }
  return result;
}

Signal WaveformGenerator::interpolateLinear(int n, const std::vector<double>& from,
                                            const std::vector<double>& to,
                                            const std::vector<uint8_t>& fromMarkers,
                                            const std::vector<uint8_t>& toMarkers) {
  Signal result(0, MarkerBitsPerChannel(fromMarkers.size(), 0));
  std::vector<double> samples;
  std::vector<uint8_t> markers;
  appendInterpolated(n, from, to, fromMarkers, toMarkers, samples, markers, result.markerBits);
  result.length = result.channels == 0 ? 0 : samples.size() / result.channels;
  result.samples = std::move(samples);
  result.markers = std::move(markers);
  return result;
}

Signal WaveformGenerator::add(const Arguments& args) {
  return combine(args, "add", false);
}

Signal WaveformGenerator::multiply(const Arguments& args) {
  return combine(args, "multiply", true);
}

// The result is as long as the longest wave; a shorter wave acts as
// zero-extended. One warning when any partial sum or product left [-1, 1],
// even if the final value is back inside.
Signal WaveformGenerator::combine(const Arguments& args, const std::string& name, bool product) {
  refuseTooFewArguments(args, name);
  std::vector<WavePtr> waves;
  MarkerBitsPerChannel markerBits;
  uint16_t channels = 0;
  std::size_t length = 0;
  bool allReserved = true;
  for (std::size_t k = 0; k < args.size(); ++k) {
    int position = static_cast<int>(k + 1);
    auto wave = readListWave(args[k], position, name);
    const Signal& signal = wave->signal;
    if (k == 0) {
      channels = signal.channels;
      markerBits.assign(channels, 0);
    } else {
      refuseChannelCount(signal, channels, args[k], position, name);
    }
    orMarkerBits(markerBits, signal.markerBits);
    allReserved = allReserved && signal.reserveOnly;
    length = std::max(length, signal.length);
    waves.push_back(std::move(wave));
  }
  checkResultSize(length, channels, name, 0);
  if (allReserved) {
    return Signal(Signal::ReserveOnly{}, length, markerBits);
  }
  std::size_t count = length * channels;
  checkSamples(count, waves);
  // Each wave is combined into the whole result (a product also zeroes what
  // lies past a shorter wave): the work is the arguments times the length,
  // far beyond the result's own samples when many long waves are combined.
  uint64_t combined = 0;
  for (const auto& wave : waves) {
    const Signal& signal = wave->signal;
    const uint64_t own = std::max<uint64_t>(signal.samples.size(), uint64_t{signal.length} * signal.channels);
    combined = WorkMeter::plus(combined, product ? count : std::min<uint64_t>(own, count));
  }
  WorkMeter::charge(WorkMeter::Work::arguments, WorkMeter::times(combined, workPrices::combinedSample));
  std::vector<double> values(count, product ? 1.0 : 0.0);
  std::vector<uint8_t> markers(count, product ? 1 : 0);
  bool overflow = false;
  for (auto& wave : waves) {
    fillReserved(wave->signal);
    overflow |= product ? multiplyInto(values, markers, wave->signal)
                        : addInto(values, markers, wave->signal);
  }
  if (overflow) {
    warn(ErrorMessages::format(ErrorMessageT::amplitudeLimited, name));
  }
  return fromSamples(std::move(values), std::move(markers), std::move(markerBits));
}

Signal WaveformGenerator::scale(const Arguments& args) {
  wavegen::expectCount(args, {2}, 2, "scale");
  auto wave = readWave(args[0], "1 (wave)", 1, "scale");
  double factor = readDouble(args[1], "2 (factor)", "scale");
  const Signal& signal = wave->signal;
  if (signal.reserveOnly) {
    return Signal(Signal::ReserveOnly{}, signal.length, signal.markerBits);
  }
  checkSamples(signal.samples.size());
  std::vector<double> values(signal.samples.size());
  bool overflow = false;
  for (std::size_t p = 0; p < values.size(); ++p) {
    values[p] = signal.samples[p] * factor;
    overflow |= outsideUnitRange(values[p]);
  }
  if (overflow) {
    warn(ErrorMessages::format(ErrorMessageT::amplitudeLimited, "scale"));
  }
  return fromSamples(std::move(values), std::vector<uint8_t>(signal.markers),
                     signal.markerBits);
}

}  // namespace vexor
