#pragma once
// Blocks of packed wave-memory words handed to the image writer.

#include "device/SampleFormat.h"
#include "foundation/AddressImpl.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vexor {

class ElfWriter;
class MarkerBitsPerChannel;
class WaveformIR;

// An owned block of raw sample bytes: size() bytes starting at ptr().
class RawWave {
 public:
  virtual ~RawWave() = default;
  virtual std::size_t size() const = 0;
  virtual const uint8_t* ptr() const = 0;
};

// The packing of sample format Kaltor: 16-, 15- or 14-bit samples, chosen
// once for the whole wave by the marker bits any channel uses.
class RawWaveKaltor16 : public RawWave {
 public:
  RawWaveKaltor16(const std::vector<double>& samples, const std::vector<uint8_t>& markers,
                  const MarkerBitsPerChannel& markerBits);
  std::size_t size() const override { return 2 * words.size(); }
  const uint8_t* ptr() const override { return reinterpret_cast<const uint8_t*>(words.data()); }

  std::vector<uint16_t> words;
};

// The packing of every other sample format: 14-bit samples with two marker
// bits. Filled by Signal::getRawData.
class RawWaveDoravi : public RawWave {
 public:
  std::size_t size() const override { return 2 * words.size(); }
  const uint8_t* ptr() const override { return reinterpret_cast<const uint8_t*>(words.data()); }

  std::vector<uint16_t> words;
};

// The zero words of a reserve-only wave. The zeros are made on the first
// ptr() call only: a writer that merely reserves memory never pays for them.
class RawWavePlaceHolder : public RawWave {
 public:
  explicit RawWavePlaceHolder(std::size_t byteCount) : byteCount(byteCount) {}
  std::size_t size() const override { return byteCount; }
  const uint8_t* ptr() const override {
    zeroBuffer.resize(byteCount, 0);
    return zeroBuffer.data();
  }

  std::size_t byteCount;
  mutable std::vector<uint8_t> zeroBuffer;
};

// Packs the wave's samples in the given format and adds them to the image as
// a segment at the wave's address minus the padding (see
// ElfWriter::addWaveSegment). With reserveWithoutData a reserve-only wave
// takes memory but no file bytes. Returns the packed block.
std::unique_ptr<RawWave> addWaveform(ElfWriter& writer, const std::shared_ptr<WaveformIR>& wave,
                                     SampleFormat format, bool reserveWithoutData,
                                     AddressImpl<std::uint32_t> padding);

}  // namespace vexor
