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

// Whether the text goes into JSON as it is: printable ASCII without the
// quote, the backslash and the slash, which the JSON writer escapes.
bool isPlainJsonText(std::string_view text) {
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\' || c == '/') return false;
  }
  return true;
}

// Wave names and function calls nearly never need an escape: such a text
// is appended whole rather than character by character.
void appendJsonValue(std::string& out, std::string_view text) {
  if (isPlainJsonText(text)) {
    out.append(text.data(), text.size());
  } else {
    CompactJsonWriter::appendEscaped(out, text);
  }
}

void appendPiece(std::string& out, std::string_view piece) { out.append(piece.data(), piece.size()); }

template <class Int>
void appendNumber(std::string& out, Int value) {
  char digits[24];
  const char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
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

// The keys and the punctuation between two values are appended as one
// piece each.
void WaveformIR::appendIndexEntry(std::string& out) const {
  // The length shows its low 32 bits as a signed number.
  auto length = static_cast<int32_t>(static_cast<uint32_t>(signal.length));
  appendPiece(out, R"({"name":")");
  appendJsonValue(out, name);
  appendPiece(out, R"(","filename":")");
  appendJsonValue(out, file ? std::string_view(file->fileName) : std::string_view());
  appendPiece(out, R"(","function":")");
  appendJsonValue(out, functionArgs);
  appendPiece(out, R"(","channels":")");
  appendNumber(out, signal.channels);
  appendPiece(out, R"(","marker_bits":")");
  const char width = markerBitsWidth(signal);
  for (unsigned channel = 0; channel < signal.channels; ++channel) {
    if (channel != 0) out += ';';
    out += width;
  }
  appendPiece(out, R"(","length":")");
  appendNumber(out, length);
  appendPiece(out, R"(","timestamp":"0000000000000000","play_config":")");
  appendNumber(out, playConfig);
  appendPiece(out, R"("})");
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
