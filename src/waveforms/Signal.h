#pragma once

#include "device/SampleFormat.h"
#include "waveforms/SharedVector.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace boost::json {
class value;
}

namespace vexor {

class RawWave;

// The marker bits in use on each channel: entry c belongs to channel c.
class MarkerBitsPerChannel : public std::vector<uint8_t> {
 public:
  using std::vector<uint8_t>::vector;
  MarkerBitsPerChannel(const std::vector<uint8_t>& bits) : std::vector<uint8_t>(bits) {}
  MarkerBitsPerChannel(std::vector<uint8_t>&& bits) : std::vector<uint8_t>(std::move(bits)) {}
};

// The samples of one waveform: channel-interleaved doubles, one marker byte
// per sample, the marker bits used per channel, and the length per channel.
// A reserve-only signal claims wave memory without holding sample data, and
// a padded one holds its padding's zeros in a count alone (paddedZeros).
// Copies share the samples and markers until one of them writes them.
class Signal {
 public:
  struct ReserveOnly {};

  // The sample budget: the most interleaved samples (all channels together)
  // one waveform may hold. The largest image any target accepts is 2 GiB of
  // 16-bit sample words, so no playable wave is longer; waves beyond the wave
  // memory still fit, since they stream. Lengths taken from a program or a
  // wave file are checked against it before anything is allocated.
  static constexpr uint64_t maxSamples = uint64_t{1} << 30;
  // What one sample costs while a compilation holds it: its value and its
  // marker byte. Copies of a signal share these (the back wavetable holds
  // the front's waves), and packing writes the sample words straight into
  // the image, so the image's two bytes per sample come on top only there.
  static constexpr uint64_t bytesPerSample = sizeof(double) + sizeof(uint8_t);

  Signal() = default;
  Signal(const std::vector<double>& samples, const std::vector<uint8_t>& markers,
         const MarkerBitsPerChannel& markerBits);
  Signal(const std::vector<double>& samples, uint16_t channels);
  // One channel, empty, with room for n appends.
  explicit Signal(std::size_t n);
  // count samples in total (all channels), each value with marker.
  Signal(std::size_t count, double value, uint8_t marker, uint16_t channels);
  Signal(ReserveOnly, std::size_t length, const MarkerBitsPerChannel& markerBits);
  // Empty, with room for n frames of markerBits.size() channels.
  Signal(std::size_t n, const MarkerBitsPerChannel& markerBits);
  // Every field as given, nothing derived or checked (read back from JSON).
  Signal(std::vector<double>&& samples, std::vector<uint8_t>&& markers,
         std::vector<uint8_t> markerBits, uint16_t channels, bool reserveOnly,
         std::size_t length);

  void append(double sample, uint8_t marker);
  // Appends other's samples; a reserve-only or padded other first stores
  // its zeros (and keeps them).
  void append(Signal& other);
  // Sets the length per channel, cutting the data or padding it with zeros.
  // The padding of stored samples is counted, not stored: the front
  // wavetable shares the samples of every wave the planner pads, and a
  // stored padding would copy them all.
  void resizeSamples(std::size_t n);

  // Samples equal within 1e-12 relative to other's value plus 1e-12
  // absolute; every other field exactly.
  bool operator==(const Signal& other) const;

  std::unique_ptr<RawWave> getRawData(SampleFormat format) const;
  // The bytes of the packed sample words: two per sample, the zeros of a
  // reserve-only signal included.
  uint64_t packedBytes() const;
  // Writes the packed words, packedBytes() bytes, to out (any alignment):
  // the words getRawData holds, without a buffer of their own.
  void pack(SampleFormat format, uint8_t* out) const;

  boost::json::value toJson() const;
  static Signal fromJson(const boost::json::value& json);

  // Throws WavetableException when channels x frames exceeds maxSamples;
  // otherwise returns the product.
  static uint64_t checkedSampleCount(uint64_t frames, uint64_t channels);

  SharedVector<double> samples;
  SharedVector<uint8_t> markers;
  MarkerBitsPerChannel markerBits;
  uint16_t channels = 0;
  bool reserveOnly = false;
  std::size_t length = 0;
  // Zero samples, with zero markers, that follow the stored ones: packed
  // and written out as stored zeros are, held by no buffer.
  std::size_t paddedZeros = 0;

 private:
  void updateLength();
  // Stores the padded zeros, with zero markers up to the samples' count,
  // for the writers and for the readers that take the samples as one vector.
  void storePaddedZeros();
  Signal withPaddingStored() const;
};

}  // namespace vexor
