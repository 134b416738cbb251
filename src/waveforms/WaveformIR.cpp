#include "waveforms/WaveformIR.h"

#include "device/DeviceConstants.h"
#include "foundation/CompactJsonWriter.h"
#include "foundation/Exception.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableException.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <iterator>
#include <limits>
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
// A table of the bytes, so that each costs one look-up.
constexpr auto kPlainJsonBytes = [] {
  std::array<bool, 256> plain{};
  for (unsigned c = 0x20; c <= 0x7E; ++c) plain[c] = c != '"' && c != '\\' && c != '/';
  return plain;
}();

bool isPlainJsonText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char byte) { return kPlainJsonBytes[static_cast<unsigned char>(byte)]; });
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

// Where an index entry goes: appended to a text, each value escaped as JSON
// needs.
class TextSink {
 public:
  explicit TextSink(std::string& out) : out_(out) {}
  void piece(std::string_view text) { out_.append(text.data(), text.size()); }
  void value(std::string_view text) { appendJsonValue(out_, text); }
  void put(char c) { out_ += c; }
  template <class Int>
  void number(Int value) {
    char digits[24];
    const char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out_.append(digits, static_cast<std::size_t>(end - digits));
  }

 private:
  std::string& out_;
};

// The same into room made for the entry (indexEntrySize() bytes), for an
// entry whose texts need no escape: every piece is copied straight in,
// without a length check per piece.
class RoomSink {
 public:
  explicit RoomSink(char* at) : at_(at) {}
  void piece(std::string_view text) { at_ = std::copy(text.begin(), text.end(), at_); }
  void value(std::string_view text) { piece(text); }
  void put(char c) { *at_++ = c; }
  // The room holds the widest number of the type: a sign and its digits.
  template <class Int>
  void number(Int value) {
    at_ = std::to_chars(at_, at_ + std::numeric_limits<Int>::digits10 + 2, value).ptr;
  }
  char* end() const { return at_; }

 private:
  char* at_;
};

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

// The keys and the punctuation between two values are written as one piece
// each.
template <class Sink>
void WaveformIR::writeIndexEntry(Sink& sink) const {
  // The length shows its low 32 bits as a signed number.
  auto length = static_cast<int32_t>(static_cast<uint32_t>(signal.length));
  sink.piece(R"({"name":")");
  sink.value(name);
  sink.piece(R"(","filename":")");
  sink.value(file ? std::string_view(file->fileName) : std::string_view());
  sink.piece(R"(","function":")");
  sink.value(functionArgs);
  sink.piece(R"(","channels":")");
  sink.number(signal.channels);
  sink.piece(R"(","marker_bits":")");
  const char width = markerBitsWidth(signal);
  for (unsigned channel = 0; channel < signal.channels; ++channel) {
    if (channel != 0) sink.put(';');
    sink.put(width);
  }
  sink.piece(R"(","length":")");
  sink.number(length);
  sink.piece(R"(","timestamp":"0000000000000000","play_config":")");
  sink.number(playConfig);
  sink.piece(R"("})");
}

void WaveformIR::appendIndexEntry(std::string& out) const {
  TextSink sink(out);
  writeIndexEntry(sink);
}

bool WaveformIR::hasPlainIndexEntry() const {
  return isPlainJsonText(name) && (!file || isPlainJsonText(file->fileName)) &&
         isPlainJsonText(functionArgs);
}

char* WaveformIR::writePlainIndexEntry(char* out) const {
  RoomSink sink(out);
  writeIndexEntry(sink);
  return sink.end();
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
