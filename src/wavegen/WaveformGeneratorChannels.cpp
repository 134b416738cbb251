// Rearranging the frames and channels of waves: merging channels side by
// side, interleaving, growing to a length, cutting, flipping and rotating.
// A placeholder's samples are read only where a result holds data (merge
// with other waves); there they are zeros, filled in place. Otherwise a
// placeholder input gives a placeholder result and is left as it is.

#include "wavegen/WaveformGenerator.h"
#include "wavegen/WaveformGeneratorSupport.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "wavegen/WaveformGeneratorException.h"
#include "wavegen/WaveformGeneratorValueException.h"
#include "waveforms/WaveformFront.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexor {

namespace {

// Channel counts are 16-bit; more would wrap and misstate the length.
constexpr std::size_t kMaxChannels = std::numeric_limits<uint16_t>::max();

void refuseArgumentCount(const std::vector<Value>& args, std::size_t expected) {
  if (args.size() < expected) {
    VX_THROW(WaveformGeneratorException(ErrorMessages::format(
        ErrorMessageT::functionTooFewArguments, "interleave", expected, args.size())));
  }
}

void refuseChannelTotal(std::size_t channels) {
  if (channels > kMaxChannels) {
    VX_THROW(WaveformGeneratorValueException(
        "function 'interleave' would make a waveform of " + std::to_string(channels) +
            " channels, above the limit of " + std::to_string(kMaxChannels) + " channels",
        0));
  }
}

// Copies the first min(frames, wave length) frames of wave into the frames
// of a wider interleaved buffer, starting at channel offset.
void copyFrames(const Signal& wave, std::size_t frames, std::size_t width, std::size_t offset,
                std::vector<double>& samples, std::vector<uint8_t>& markers) {
  std::size_t channels = wave.channels;
  std::size_t count = std::min(frames, wave.length);
  for (std::size_t t = 0; t < count; ++t) {
    for (std::size_t c = 0; c < channels; ++c) {
      samples[t * width + offset + c] = wave.samples[t * channels + c];
      markers[t * width + offset + c] = wave.markers[t * channels + c];
    }
  }
}

// The minimum length a trailing argument gives, or none when it is a wave
// (or anything else that is no whole number). Numbers in a program are
// doubles, so a whole double counts as well as an integer; a negative one is
// no minimum, and one beyond 64 bits is held at the largest, which the size
// bound then refuses.
std::optional<int64_t> minimumLength(const Value& last) {
  if (last.type() == Value::INT) return last.toInt();
  if (last.type() != Value::DOUBLE) return std::nullopt;
  const double d = last.toDouble();
  if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
  constexpr double beyond = 9223372036854775808.0;  // 2^63
  if (d >= beyond) return std::numeric_limits<int64_t>::max();
  return d <= 0 ? 0 : static_cast<int64_t>(d);
}

void refuseBeyondEnd(std::size_t bound, const Signal& wave, const char* label, int position) {
  if (bound >= wave.length) {
    VX_THROW(WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::argumentGreaterThanWaveLength, label, "cut"),
        position));
  }
}

// Frames first to last (inclusive) of a wave holding data, or last to first
// when backwards, each frame's channels in their order. Written straight into
// the result, backwards too: a copy turned round would take twice the room.
Signal framesOf(const Signal& wave, std::size_t first, std::size_t last, bool backwards) {
  std::size_t channels = wave.channels;
  std::size_t begin = first * channels;
  std::size_t end = (last + 1) * channels;
  if (!backwards) {
    std::vector<double> samples(wave.samples.begin() + begin, wave.samples.begin() + end);
    std::vector<uint8_t> markers(wave.markers.begin() + begin, wave.markers.begin() + end);
    return Signal(std::move(samples), std::move(markers), wave.markerBits, wave.channels, false,
                  last - first + 1);
  }
  std::vector<double> samples(end - begin);
  std::vector<uint8_t> markers(end - begin);
  for (std::size_t t = 0; t < last - first + 1; ++t) {
    std::size_t source = (last - t) * channels;
    std::copy_n(wave.samples.begin() + source, channels, samples.begin() + t * channels);
    std::copy_n(wave.markers.begin() + source, channels, markers.begin() + t * channels);
  }
  return Signal(std::move(samples), std::move(markers), wave.markerBits, wave.channels, false,
                last - first + 1);
}

}  // namespace

// Waves, then optionally a whole-number minimum length; the result's channels
// are all the waves' channels in argument order, as long as the longest
// wave with channels or the minimum. Its messages name "interleave", whose
// engine it is.
Signal WaveformGenerator::merge(const Arguments& args) {
  refuseArgumentCount(args, 2);
  std::size_t waveCount = args.size();
  int64_t minimum = 0;  // a negative minimum is no minimum
  if (const std::optional<int64_t> given = minimumLength(args.back())) {
    minimum = *given;
    refuseArgumentCount(args, 3);
    --waveCount;
  }
  std::vector<WavePtr> waves;
  MarkerBitsPerChannel markerBits;
  std::size_t longest = 0;
  bool allReserved = true;
  for (std::size_t k = 0; k < waveCount; ++k) {
    auto wave = readListWave(args[k], static_cast<int>(k + 1), "interleave");
    const Signal& signal = wave->signal;
    refuseChannelTotal(markerBits.size() + signal.markerBits.size());
    markerBits.insert(markerBits.end(), signal.markerBits.begin(), signal.markerBits.end());
    if (signal.channels > 0) longest = std::max(longest, signal.length);
    allReserved = allReserved && signal.reserveOnly;
    waves.push_back(std::move(wave));
  }
  uint64_t length = std::max<int64_t>(minimum, static_cast<int64_t>(longest));
  checkResultSize(length, markerBits.size(), "interleave", 0);
  bool anyShorter = std::any_of(waves.begin(), waves.end(),
                                [&](const WavePtr& w) { return w->signal.length < length; });
  if (anyShorter) {
    warn(errMsg[ErrorMessageT::waveLengthsDiffer]);
  }
  if (allReserved) {
    return Signal(Signal::ReserveOnly{}, length, markerBits);
  }
  std::size_t width = markerBits.size();
  checkSamples(length * width, waves);
  std::vector<double> samples(length * width, 0.0);
  std::vector<uint8_t> markers(length * width, 0);
  std::size_t offset = 0;
  for (auto& wave : waves) {
    fillReserved(wave->signal);
    copyFrames(wave->signal, length, width, offset, samples, markers);
    offset += wave->signal.channels;
  }
  return fromSamples(std::move(samples), std::move(markers), std::move(markerBits));
}

// The merged frames read as one channel: only the first channel's marker
// bits stay, and the length counts every sample, placeholders included.
Signal WaveformGenerator::interleave(const Arguments& args) {
  Signal merged = merge(args);
  std::size_t samples = merged.length * merged.channels;
  uint8_t firstBits = merged.markerBits.empty() ? 0 : merged.markerBits.front();
  merged.markerBits = MarkerBitsPerChannel{firstBits};
  merged.channels = 1;
  merged.length = samples;
  return merged;
}

// The playback built-ins grow a wave that is shorter than they need, so the
// length warning comes with every call; a smaller length truncates.
Signal WaveformGenerator::grow(const Arguments& args) {
  if (args.size() < 2) {
    VX_THROW(WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::functionTooFewArguments, "grow", 2, args.size())));
  }
  if (!args[0].isString()) {
    VX_THROW(WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::expectsStringOrWaveFirst, "grow")));
  }
  if (args[1].type() != Value::INT) {
    VX_THROW(WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::expectsConstSecond, "grow")));
  }
  auto wave = readListWave(args[0], 1, "grow");
  warn(errMsg[ErrorMessageT::waveLengthsDiffer]);
  int length = args[1].toInt();
  if (length < 0) {
    VX_THROW(WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::argumentMustBePositive, "2 (length)", "grow"), 2));
  }
  const Signal& signal = wave->signal;
  checkResultSize(static_cast<uint64_t>(length), signal.channels, "grow", 2);
  if (signal.reserveOnly) {
    return Signal(Signal::ReserveOnly{}, static_cast<std::size_t>(length), signal.markerBits);
  }
  std::size_t frames = static_cast<std::size_t>(length);
  checkSamples(frames * signal.channels);
  std::vector<double> samples(frames * signal.channels, 0.0);
  std::vector<uint8_t> markers(frames * signal.channels, 0);
  copyFrames(signal, frames, signal.channels, 0, samples, markers);
  return fromSamples(std::move(samples), std::move(markers), signal.markerBits);
}

// Frames from through to, both inclusive, backwards when from > to. Equal
// bounds give no frame at all.
Signal WaveformGenerator::cut(const Arguments& args) {
  wavegen::expectCount(args, {3}, 3, "cut");
  auto wave = readWave(args[0], "1 (wave)", 1, "cut");
  auto from = static_cast<std::size_t>(readPositiveInt(args[1], "2 (from)", 2, "cut"));
  auto to = static_cast<std::size_t>(readPositiveInt(args[2], "3 (to)", 3, "cut"));
  const Signal& signal = wave->signal;
  refuseBeyondEnd(from, signal, "2 (from)", 2);
  refuseBeyondEnd(to, signal, "3 (to)", 3);
  if (from == to) {
    Signal empty;
    empty.reserveOnly = signal.reserveOnly;
    return empty;
  }
  std::size_t first = std::min(from, to);
  std::size_t last = std::max(from, to);
  if (signal.reserveOnly) {
    return Signal(Signal::ReserveOnly{}, last - first + 1, signal.markerBits);
  }
  checkSamples((last - first + 1) * signal.channels);
  return framesOf(signal, first, last, from > to);
}

// Frames last to first, each frame's channels in their order. A wave
// without channels has no frame and gives the empty signal.
Signal WaveformGenerator::flip(const Arguments& args) {
  wavegen::expectCount(args, {1}, 1, "flip");
  const Signal& signal = readWave(args[0], "1 (waveform)", 1, "flip")->signal;
  if (signal.reserveOnly) {
    return signal;
  }
  std::size_t channels = signal.channels;
  if (channels == 0) {
    return Signal();
  }
  std::size_t frames = signal.samples.size() / channels;
  if (frames == 0) {
    return Signal({}, {}, signal.markerBits, signal.channels, false, 0);
  }
  checkSamples(frames * channels);
  return framesOf(signal, 0, frames - 1, true);
}

// Rotated left by n frames: frame n comes first. A wave without samples has
// nothing to rotate and comes back unchanged.
Signal WaveformGenerator::circshift(const Arguments& args) {
  wavegen::expectCount(args, {2}, 2, "circshift");
  auto wave = readWave(args[0], "1 (wave)", 1, "circshift");
  auto n = static_cast<std::size_t>(readPositiveInt(args[1], "2 (n)", 2, "circshift"));
  Signal result = wave->signal;
  if (result.reserveOnly || result.length == 0 || result.samples.empty()) {
    return result;
  }
  // The samples are shared with the input until the rotation writes them.
  checkSamples(result.samples.size());
  std::size_t shift = (n % result.length) * result.channels;
  std::rotate(result.samples.begin(), result.samples.begin() + shift, result.samples.end());
  std::rotate(result.markers.begin(), result.markers.begin() + shift, result.markers.end());
  return result;
}

}  // namespace vexor
