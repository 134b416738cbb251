#include "waveforms/RawWave.h"

#include "image/ElfWriter.h"
#include "waveforms/Signal.h"
#include "waveforms/WaveUtil.h"
#include "waveforms/WaveformIR.h"

namespace vexor {

namespace {

// The marker bits any channel uses, limited to the two the packings know.
unsigned usedMarkerBits(const MarkerBitsPerChannel& markerBits) {
  unsigned used = 0;
  auto entries = static_cast<uint16_t>(markerBits.size());
  for (std::size_t c = 0; c < entries; ++c) {
    used |= markerBits[c] & 3u;
  }
  return used;
}

}  // namespace

RawWaveKaltor16::RawWaveKaltor16(const std::vector<double>& samples,
                                 const std::vector<uint8_t>& markers,
                                 const MarkerBitsPerChannel& markerBits)
    : words(samples.size()) {
  unsigned used = usedMarkerBits(markerBits);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // A signal read from outside may hold fewer marker bytes than samples.
    uint8_t marker = i < markers.size() ? markers[i] : 0;
    int word = used == 0   ? util::wave::double2awg16(samples[i])
               : used == 1 ? util::wave::double2awg1m(samples[i], marker)
                           : util::wave::double2awg(samples[i], marker);
    words[i] = static_cast<uint16_t>(word);
  }
}

std::unique_ptr<RawWave> addWaveform(ElfWriter& writer, const std::shared_ptr<WaveformIR>& wave,
                                     SampleFormat format, bool reserveWithoutData,
                                     AddressImpl<std::uint32_t> padding) {
  std::unique_ptr<RawWave> raw = wave->signal.getRawData(format);
  const bool reserve = reserveWithoutData && wave->signal.reserveOnly;
  // A reserved wave never asks for its zero bytes.
  writer.addWaveSegment(wave->name, wave->globalAddress, wave->alignment, padding,
                        reserve ? nullptr : raw->ptr(), raw->size(), reserve);
  return raw;
}

}  // namespace vexor
