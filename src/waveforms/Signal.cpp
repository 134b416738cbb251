#include "waveforms/Signal.h"

#include "foundation/Exception.h"
#include "foundation/JsonFields.h"
#include "waveforms/RawWave.h"
#include "waveforms/WaveUtil.h"
#include "waveforms/WavetableException.h"

#include <boost/json/value.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace vexor {

namespace {

// A channel count of 0 only occurs in the empty signal; deriving a length
// from it gives 0 rather than a division by zero.
std::size_t framesOf(std::size_t sampleCount, uint16_t channels) {
  return channels == 0 ? 0 : sampleCount / channels;
}

uint16_t channelCount(const MarkerBitsPerChannel& markerBits) {
  return static_cast<uint16_t>(markerBits.size());
}

}  // namespace

uint64_t Signal::checkedSampleCount(uint64_t frames, uint64_t channels) {
  if (channels != 0 && frames > maxSamples / channels) {
    VX_THROW(WavetableException("waveform too long: " + std::to_string(channels) + " channel(s) x " +
                                std::to_string(frames) + " samples exceed the limit of " +
                                std::to_string(maxSamples) + " samples"));
  }
  return frames * channels;
}

Signal::Signal(const std::vector<double>& samples, const std::vector<uint8_t>& markers,
               const MarkerBitsPerChannel& markerBits)
    : samples(samples),
      markers(markers),
      markerBits(markerBits),
      channels(channelCount(markerBits)),
      length(framesOf(samples.size(), channels)) {}

Signal::Signal(const std::vector<double>& samples, uint16_t channels)
    : samples(samples),
      markers(samples.size(), 0),
      markerBits(channels, 0),
      channels(channels),
      length(framesOf(samples.size(), channels)) {}

Signal::Signal(std::size_t n) : markerBits(1, 0), channels(1), length(n) {
  checkedSampleCount(n, 1);
  samples.reserve(n);
  markers.reserve(n);
}

Signal::Signal(std::size_t count, double value, uint8_t marker, uint16_t channels)
    : markerBits(channels, marker), channels(channels) {
  checkedSampleCount(count, 1);
  samples.assign(count, value);
  markers.assign(count, marker);
  length = framesOf(count, channels);
}

Signal::Signal(ReserveOnly, std::size_t length, const MarkerBitsPerChannel& markerBits)
    : markerBits(markerBits), channels(channelCount(markerBits)), reserveOnly(true), length(length) {
  checkedSampleCount(length, channels);
}

Signal::Signal(std::size_t n, const MarkerBitsPerChannel& markerBits)
    : markerBits(markerBits), channels(channelCount(markerBits)), length(n) {
  auto capacity = checkedSampleCount(n, channels);
  samples.reserve(capacity);
  markers.reserve(capacity);
}

Signal::Signal(std::vector<double>&& samples, std::vector<uint8_t>&& markers,
               std::vector<uint8_t> markerBits, uint16_t channels, bool reserveOnly,
               std::size_t length)
    : samples(std::move(samples)),
      markers(std::move(markers)),
      markerBits(std::move(markerBits)),
      channels(channels),
      reserveOnly(reserveOnly),
      length(length) {}

void Signal::updateLength() {
  length = framesOf(samples.size(), channels);
}

void Signal::append(double sample, uint8_t marker) {
  storePaddedZeros();
  std::size_t index = samples.size();
  samples.push_back(sample);
  try {
    markers.push_back(marker);
  } catch (...) {
    samples.pop_back();  // keep the signal as it was
    throw;
  }
  uint16_t entries = channelCount(markerBits);
  if (entries != 0) {
    markerBits[index % entries] |= marker;
  }
  updateLength();
}

void Signal::append(Signal& other) {
  if (other.length == 0) {
    return;
  }
  // A reserve-only argument is filled first, also when it is this signal:
  // appending a placeholder to itself appends its zeros to its zeros.
  if (other.reserveOnly) {
    auto count = checkedSampleCount(other.length, other.channels);
    if (other.samples.size() < count) {
      other.samples.resize(count, 0.0);
    }
    if (other.markers.size() < count) {
      other.markers.resize(count, 0);
    }
  }
  other.storePaddedZeros();
  if (&other == this) {
    Signal copy(other);
    append(copy);
    return;
  }
  storePaddedZeros();
  // Reserve both first, so that a failed allocation leaves this signal as it
  // was and the inserts below cannot throw.
  const auto& otherSamples = other.samples.get();
  const auto& otherMarkers = other.markers.get();
  samples.reserve(samples.size() + otherSamples.size());
  markers.reserve(markers.size() + otherMarkers.size());
  samples.insert(samples.end(), otherSamples.begin(), otherSamples.end());
  markers.insert(markers.end(), otherMarkers.begin(), otherMarkers.end());
  // Entries the other signal lacks count as no marker bits.
  uint16_t entries = channelCount(markerBits);
  for (std::size_t e = 0; e < entries && e < other.markerBits.size(); ++e) {
    markerBits[e] |= other.markerBits[e];
  }
  updateLength();
}

// A signal without stored samples (a wave file not read yet) is filled
// with stored zeros, as it always was: it counts as read then.
void Signal::resizeSamples(std::size_t n) {
  auto count = checkedSampleCount(n, channels);
  if (!reserveOnly && !samples.empty() && count >= samples.size()) {
    paddedZeros = count - samples.size();
  } else if (!reserveOnly) {
    // Exactly the room asked for, not what a growing vector doubles to.
    samples.reserve(count);  // the only steps that can fail; nothing changed yet
    markers.reserve(count);
    samples.resize(count, 0.0);
    markers.resize(count, 0);
    paddedZeros = 0;
  }
  length = n;
}

void Signal::storePaddedZeros() {
  if (paddedZeros == 0) return;
  const std::size_t count = samples.size() + paddedZeros;
  samples.reserve(count);
  markers.reserve(count);
  samples.resize(count, 0.0);
  markers.resize(count, 0);
  paddedZeros = 0;
}

Signal Signal::withPaddingStored() const {
  Signal stored(*this);
  stored.storePaddedZeros();
  return stored;
}

bool Signal::operator==(const Signal& other) const {
  if (paddedZeros != 0 || other.paddedZeros != 0) {
    return withPaddingStored() == other.withPaddingStored();
  }
  if (samples.size() != other.samples.size()) {
    return false;
  }
  for (std::size_t i = 0; i < samples.size(); ++i) {
    double a = samples[i];
    double b = other.samples[i];
    // Written so that a NaN on either side fails.
    if (!(std::fabs(a - b) <= std::fabs(b) * 1e-12 + 1e-12)) {
      return false;
    }
  }
  return markers == other.markers && markerBits == other.markerBits &&
         channels == other.channels && reserveOnly == other.reserveOnly && length == other.length;
}

std::unique_ptr<RawWave> Signal::getRawData(SampleFormat format) const {
  if (reserveOnly) {
    auto bytes = 2 * checkedSampleCount(length, channels);
    return std::make_unique<RawWavePlaceHolder>(bytes);
  }
  if (paddedZeros != 0) return withPaddingStored().getRawData(format);
  if (format == SampleFormat::Kaltor) {
    return std::make_unique<RawWaveKaltor16>(samples, markers, markerBits);
  }
  auto raw = std::make_unique<RawWaveDoravi>();
  raw->words.resize(samples.size());
  pack(format, reinterpret_cast<uint8_t*>(raw->words.data()));
  return raw;
}

uint64_t Signal::packedBytes() const {
  return 2 * (reserveOnly ? checkedSampleCount(length, channels) : samples.size() + paddedZeros);
}

// Kaltor packs 16-, 15- or 14-bit samples, chosen once for the whole wave by
// the marker bits any channel uses; every other format 14-bit samples with
// two marker bits. A signal read from outside may hold fewer marker bytes
// than samples. Zero samples with zero markers pack to zero words in every
// layout, which is what the padded zeros are written as.
void Signal::pack(SampleFormat format, uint8_t* out) const {
  if (reserveOnly) {
    std::memset(out, 0, packedBytes());
    return;
  }
  using util::wave::WordLayout;
  WordLayout layout = WordLayout::Sample14Marker2;
  if (format == SampleFormat::Kaltor) {
    unsigned used = 0;
    for (uint8_t bits : markerBits) used |= bits & 3u;
    layout = used == 0   ? WordLayout::Sample16
             : used == 1 ? WordLayout::Sample15Marker1
                         : WordLayout::Sample14Marker2;
  }
  util::wave::packWords(samples.data(), samples.size(), markers.data(), markers.size(), layout,
                        out);
  if (paddedZeros != 0) std::memset(out + 2 * samples.size(), 0, 2 * paddedZeros);
}

namespace {

// JSON has no number for NaN or the infinities (the JSON library would
// write bare NaN and Infinity, which no reader takes), so these samples are
// written as the texts below and read back from them.
constexpr std::pair<const char*, double> kNonFiniteTexts[] = {
    {"NaN", std::numeric_limits<double>::quiet_NaN()},
    {"Infinity", std::numeric_limits<double>::infinity()},
    {"-Infinity", -std::numeric_limits<double>::infinity()},
};

boost::json::value sampleToJson(double sample) {
  if (std::isfinite(sample)) return sample;
  if (std::isnan(sample)) return kNonFiniteTexts[0].first;
  return sample > 0 ? kNonFiniteTexts[1].first : kNonFiniteTexts[2].first;
}

// A number, or one of the texts of a non-finite sample.
double sampleFromJson(const boost::json::value& json) {
  if (json.is_string()) {
    for (const auto& [text, value] : kNonFiniteTexts) {
      if (json.get_string() == text) return value;
    }
    detail::throwJsonError(boost::json::error::not_number);
  }
  return detail::jsonDouble(json);
}

}  // namespace

boost::json::value Signal::toJson() const {
  if (paddedZeros != 0) return withPaddingStored().toJson();
  boost::json::array data;
  data.reserve(samples.size());
  for (double sample : samples) {
    data.push_back(sampleToJson(sample));
  }
  boost::json::array marker;
  marker.reserve(markers.size());
  for (uint8_t m : markers) {
    marker.emplace_back(static_cast<uint64_t>(m));
  }
  boost::json::array bits;
  bits.reserve(markerBits.size());
  for (uint8_t b : markerBits) {
    bits.emplace_back(static_cast<uint64_t>(b));
  }
  return boost::json::object{
      {"length", static_cast<uint64_t>(length)},
      {"channels", static_cast<uint64_t>(channels)},
      {"reserveOnly", reserveOnly},
      {"data", std::move(data)},
      {"marker", std::move(marker)},
      {"markerBits", std::move(bits)},
  };
}

namespace {

std::vector<uint8_t> readBytes(const boost::json::value& json) {
  const auto& array = detail::jsonArray(json);
  std::vector<uint8_t> bytes;
  bytes.reserve(array.size());
  for (const auto& element : array) {
    bytes.push_back(static_cast<uint8_t>(detail::jsonUnsigned(element)));
  }
  return bytes;
}

}  // namespace

Signal Signal::fromJson(const boost::json::value& json) {
  const auto& object = detail::jsonObject(json);
  const auto& data = detail::jsonArray(detail::jsonMember(object, "data"));
  std::vector<double> samples;
  samples.reserve(data.size());
  for (const auto& element : data) {
    samples.push_back(sampleFromJson(element));
  }
  auto markers = readBytes(detail::jsonMember(object, "marker"));
  auto markerBits = readBytes(detail::jsonMember(object, "markerBits"));
  auto channels = static_cast<uint16_t>(detail::jsonUnsigned(detail::jsonMember(object, "channels")));
  bool reserveOnly = detail::jsonBool(detail::jsonMember(object, "reserveOnly"));
  auto length = static_cast<std::size_t>(detail::jsonUnsigned(detail::jsonMember(object, "length")));
  return Signal(std::move(samples), std::move(markers), std::move(markerBits), channels,
                reserveOnly, length);
}

}  // namespace vexor
