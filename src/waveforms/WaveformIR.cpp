#include "waveforms/WaveformIR.h"

#include "device/DeviceConstants.h"
#include "foundation/CompactJsonWriter.h"
#include "foundation/Exception.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableException.h"

#include <bit>
#include <charconv>
#include <iterator>
#include <string>
#include <string_view>

namespace vexor {

namespace {

template <typename T>
const Waveform& sourceRecord(const std::shared_ptr<T>& source) {
  if (!source) {
    VX_THROW(WavetableException("no waveform to copy"));
  }
  return *source;
}

// The marker-bit width that any channel uses (0, 1 or 2).
char markerBitsWidth(const Signal& signal) {
  unsigned used = 0;
  for (uint8_t bits : signal.markerBits) {
    used |= bits & 3u;
  }
  return static_cast<char>('0' + std::bit_width(used));
}

// The bytes a text can take at most plainly: the key, the quotes around key
// and value, the colon and the comma.
constexpr std::size_t memberBytes(std::string_view key, std::size_t value) {
  return key.size() + value + 6;
}

void appendJsonText(std::string& out, std::string_view text) {
  out += '"';
  CompactJsonWriter::appendEscaped(out, text);
  out += '"';
}

void appendMember(std::string& out, std::string_view key, std::string_view value) {
  out += '"';
  out += key;
  out += "\":";
  appendJsonText(out, value);
}

template <class Int>
void appendNumberMember(std::string& out, std::string_view key, Int value) {
  char digits[24];
  auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  appendMember(out, key, std::string_view(digits, static_cast<std::size_t>(end - digits)));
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

void WaveformIR::appendIndexEntry(std::string& out) const {
  // The length shows its low 32 bits as a signed number.
  auto length = static_cast<int32_t>(static_cast<uint32_t>(signal.length));
  out += '{';
  appendMember(out, "name", name);
  out += ',';
  appendMember(out, "filename", file ? std::string_view(file->fileName) : std::string_view());
  out += ',';
  appendMember(out, "function", functionArgs);
  out += ',';
  appendNumberMember(out, "channels", signal.channels);
  out += ",\"marker_bits\":\"";
  const char width = markerBitsWidth(signal);
  for (unsigned channel = 0; channel < signal.channels; ++channel) {
    if (channel != 0) out += ';';
    out += width;
  }
  out += "\",";
  appendNumberMember(out, "length", length);
  out += ',';
  appendMember(out, "timestamp", "0000000000000000");
  out += ',';
  appendNumberMember(out, "play_config", playConfig);
  out += '}';
}

std::size_t WaveformIR::indexEntrySize() const {
  constexpr std::size_t widestInt32 = 11;
  constexpr std::size_t fixed = 2 + memberBytes("channels", 5) + memberBytes("marker_bits", 0) +
                                memberBytes("length", widestInt32) +
                                memberBytes("timestamp", 16) +
                                memberBytes("play_config", widestInt32);
  return fixed + memberBytes("name", name.size()) +
         memberBytes("filename", file ? file->fileName.size() : 0) +
         memberBytes("function", functionArgs.size()) + 2 * std::size_t{signal.channels};
}

}  // namespace vexor
