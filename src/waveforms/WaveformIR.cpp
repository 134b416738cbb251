#include "waveforms/WaveformIR.h"

#include "device/DeviceConstants.h"
#include "foundation/Exception.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableException.h"

#include <bit>
#include <string>

namespace vexor {

namespace {

template <typename T>
const Waveform& sourceRecord(const std::shared_ptr<T>& source) {
  if (!source) {
    VX_THROW(WavetableException("no waveform to copy"));
  }
  return *source;
}

// The marker-bit width that any channel uses (0, 1 or 2), written once per
// channel and joined by ";".
std::string markerBitsText(const Signal& signal) {
  unsigned used = 0;
  for (uint8_t bits : signal.markerBits) {
    used |= bits & 3u;
  }
  const std::string width = std::to_string(std::bit_width(used));
  std::string text;
  for (unsigned channel = 0; channel < signal.channels; ++channel) {
    if (channel != 0) text += ';';
    text += width;
  }
  return text;
}

}  // namespace

WaveformIR::WaveformIR(const std::shared_ptr<WaveformFront>& source)
    : WaveformIR(sourceRecord(source)) {}

WaveformIR::WaveformIR(const std::shared_ptr<Waveform>& source)
    : WaveformIR(sourceRecord(source)) {}

WaveformIR::WaveformIR(const Waveform& source)
    : Waveform(source), alignment(source.deviceConstants.fifoAllocationAlignment) {
  if (file) {
    file->hash.clear();
    file->csvFormat = 0;
    file->columnPerChannel = 1;
    file->rawWords = 1;
  }
}

CompactJsonWriter::Node WaveformIR::toJsonElement(SampleFormat /*format*/) const {
  // The length shows its low 32 bits as a signed number.
  auto length = static_cast<int32_t>(static_cast<uint32_t>(signal.length));
  CompactJsonWriter::Node element;
  element.put("name", name)
      .put("filename", file ? file->fileName : std::string())
      .put("function", functionArgs)
      .put("channels", std::to_string(signal.channels))
      .put("marker_bits", markerBitsText(signal))
      .put("length", std::to_string(length))
      .put("timestamp", "0000000000000000")
      .put("play_config", std::to_string(playConfig));
  return element;
}

}  // namespace vexor
