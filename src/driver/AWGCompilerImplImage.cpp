// The image of a compilation: the used waves as segments, the machine words
// as code, then the data sections that describe the compilation, in a fixed
// order.
#include "driver/AWGCompilerImpl.h"

#include "device/AWGCompilerConfig.h"
#include "device/NodeMapData.h"
#include "eval/CompilerException.h"
#include "foundation/CalVer.h"
#include "foundation/CompactJsonWriter.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "image/ElfWriter.h"
#include "waveforms/Signal.h"
#include "waveforms/WavetableIR.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace vexor {

namespace fs = boost::filesystem;

namespace {

constexpr std::uint16_t executableImage = 2;

// Deflated sections are produced through an output buffer of this size.
constexpr std::size_t deflateBufferBytes = 32768;

// The names of a core kind in the version records.
struct TargetNames {
  const char* name;  // ".version_json"
  char tag[4];       // ".version_bin", four letters in text order
};

const TargetNames& targetOf(AwgDeviceType kind) {
  static constexpr TargetNames kaltor{"kaltor", {'k', 'a', 'l', 't'}};
  static constexpr TargetNames musaro{"musaro", {'m', 'u', 's', 'a'}};
  static constexpr TargetNames doravi{"doravi", {'d', 'o', 'r', 'a'}};
  switch (kind) {
    case AwgDeviceType::Kaltor:
      return kaltor;
    case AwgDeviceType::MusaroQa:
    case AwgDeviceType::MusaroSg:
    case AwgDeviceType::MusaroSgNx:
      return musaro;
    default:
      return doravi;
  }
}

// Indexed by AccessMode.
constexpr const char* accessModeNames[] = {"soft", "direct", "custom"};
static_assert(std::size(accessModeNames) == static_cast<std::size_t>(AccessMode::custom) + 1);

// Indexed by ExternalTriggerKind; none writes no key.
constexpr const char* externalTriggerNames[] = {nullptr, "dio", "tlink"};
static_assert(std::size(externalTriggerNames) ==
              static_cast<std::size_t>(ExternalTriggerKind::Tlink) + 1);

// The list of waves of the arguments record, as CompactJsonWriter writes an
// array of texts (no waves: the empty text), handed to `append` an entry at
// a time.
template <typename Append>
void writeWaveList(const std::vector<std::string>& waves, Append&& append) {
  if (waves.empty()) return append("\"\"");
  std::string entry;
  char separator = '[';
  for (const std::string& wave : waves) {
    entry.assign({separator, '"'});
    separator = ',';
    CompactJsonWriter::appendEscaped(entry, wave);
    entry += '"';
    append(entry);
  }
  append("]");
}

std::uint64_t waveListLength(const std::vector<std::string>& waves) {
  if (waves.empty()) return 2;
  std::uint64_t length = 1;
  for (const std::string& wave : waves) length += CompactJsonWriter::escapedLength(wave) + 3;
  return length;
}

bool isFirstGeneration(AwgDeviceType kind) {
  return kind == AwgDeviceType::Doravi || kind == AwgDeviceType::Pinvel;
}

// A text made for the image, taken over and written straight into it.
void addText(ElfWriter& writer, const std::string& name, std::string text) {
  const std::uint64_t length = text.size();
  writer.addData(
      length, [text = std::move(text)](std::uint8_t* out) { std::memcpy(out, text.data(), text.size()); },
      name);
}

// A text that the driver keeps past the image's writing: read in place,
// never copied but into the image.
void addKeptText(ElfWriter& writer, const std::string& name, const std::string& text) {
  writer.addData(
      text.size(), [&text](std::uint8_t* out) { std::memcpy(out, text.data(), text.size()); }, name);
}

// The line map's rows on a little-endian host: the index twice is one
// 64-bit word that steps by one in each half, and a row's position and
// line are its two words as they lie in memory.
void writeLineRows(const std::vector<Compiler::LineRow>& rows, std::uint8_t* out) {
  static_assert(sizeof(Compiler::LineRow) == 8 && offsetof(Compiler::LineRow, line) == 4);
  constexpr std::uint64_t nextIndex = (std::uint64_t{1} << 32) | 1u;
  std::uint64_t indices = 0;
  for (const Compiler::LineRow& row : rows) {
    std::memcpy(out, &indices, 8);
    std::memcpy(out + 8, &row, 8);
    out += 16;
    indices += nextIndex;
  }
}

// The line map: four little-endian words per instruction word (its index
// twice, its listing row, its source line), written straight from the
// compiler's rows, which outlive the writer.
void addLineMap(ElfWriter& writer, const std::vector<Compiler::LineRow>& rows) {
  constexpr std::size_t rowBytes = 16;
  writer.addData(
      rows.size() * rowBytes,
      [&rows](std::uint8_t* out) {
        if constexpr (std::endian::native == std::endian::little) {
          writeLineRows(rows, out);
        } else {
          std::int32_t index = 0;
          for (const Compiler::LineRow& row : rows) {
            for (const std::int32_t value : {index, index, row.position, row.line}) {
              for (int shift = 0; shift < 32; shift += 8) {
                *out++ = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> shift);
              }
            }
            ++index;
          }
        }
      },
      ".linenr");
}

// Releases a deflate stream however the compression ends.
struct DeflateStream {
  z_stream stream{};
  bool open = false;
  ~DeflateStream() {
    if (open) deflateEnd(&stream);
  }
};

// The text as one zlib stream at level 9. The input is handed over in
// pieces that zlib's 32-bit counters can hold.
std::string compressSourceString(const std::string& text, const std::string& outputName) {
  const auto fail = [&outputName] {
    VX_THROW(VXAWGCompilerException(ErrorMessages::format(ErrorMessageT::cannotCompressSections, outputName)));
  };
  DeflateStream deflater;
  if (deflateInit(&deflater.stream, Z_BEST_COMPRESSION) != Z_OK) fail();
  deflater.open = true;
  z_stream& stream = deflater.stream;
  std::string result;
  std::vector<unsigned char> buffer(deflateBufferBytes);
  const auto* next = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t remaining = text.size();
  int status = Z_OK;
  int flush = Z_NO_FLUSH;
  while (flush != Z_FINISH) {
    const std::size_t piece = std::min<std::size_t>(remaining, std::numeric_limits<uInt>::max());
    stream.next_in = const_cast<unsigned char*>(next);
    stream.avail_in = static_cast<uInt>(piece);
    next += piece;
    remaining -= piece;
    flush = remaining == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      status = deflate(&stream, flush);
      if (status == Z_STREAM_ERROR) fail();
      result.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  if (status != Z_STREAM_END) fail();
  return result;
}

// The wave as a segment at its address minus the padding (see
// ElfWriter::addWaveSegment) whose words are packed right into the image
// when it is written; with reserveWithoutData a reserve-only wave takes
// memory but no file bytes. Returns the wave's bytes.
std::uint64_t addWave(ElfWriter& writer, const WavetableIR::WavePtr& wave, SampleFormat format,
                      bool reserveWithoutData, std::uint32_t padding) {
  const std::uint64_t size = wave->signal.packedBytes();
  if (reserveWithoutData && wave->signal.reserveOnly) {
    writer.addWaveSegment(wave->name, wave->globalAddress, wave->alignment, padding, nullptr, size,
                          true);
  } else {
    // The wave is read through a plain pointer (the wavetable outlives the
    // writer), which keeps the fill small enough to need no memory of its own.
    const WaveformIR* packed = wave.get();
    writer.addWaveSegment(wave->name, wave->globalAddress, wave->alignment, padding, size,
                          [packed, format](std::uint8_t* out) { packed->signal.pack(format, out); });
  }
  return size;
}

// The bytes of the image that pack samples the compilation holds.
std::uint64_t packedSampleBytes(const WavetableIR& wavetable) {
  std::uint64_t bytes = 0;
  wavetable.forEachUsedWaveform(
      [&bytes](const WavetableIR::WavePtr& wave) {
        if (!wave->signal.reserveOnly) bytes += wave->signal.packedBytes();
      },
      WaveOrder::Index);
  return bytes;
}

}  // namespace

bool AWGCompilerImpl::buildImage(ElfWriter& writer, const std::string& outputName) const {
  if (compiler.hadSyntaxError()) return false;
  const std::vector<std::uint32_t>& words = assembler.getOpcode();
  if (words.empty()) VX_THROW(VXAWGCompilerException(errMsg[ErrorMessageT::emptyInput]));
  writer.setMemoryOffset(config.memoryOffset.value());
  // Each wave takes a segment of at most two sections; the code and the
  // data sections a few more.
  constexpr std::size_t fixedSections = 16;
  writer.reserve(2 * wavetableIR->size() + fixedSections, wavetableIR->size() + 1);
  writeWaveforms(writer);
  // The assembler's words outlive the writer.
  writer.addCodeInPlace(words);
  addDataSections(writer, outputName);
  return true;
}

void AWGCompilerImpl::writeToStream(std::ostream& stream, const std::string& outputName) {
  reportRefusal([&] {
    ElfWriter writer(executableImage);
    if (!buildImage(writer, outputName)) return;
    if (!writer.writeFile(stream)) {
      VX_THROW(VXAWGCompilerException(ErrorMessages::format(ErrorMessageT::cannotWriteFile, outputName)));
    }
  });
}

// The size is known before a byte is written, so the caller's memory is
// taken once and every byte of it written once.
void AWGCompilerImpl::writeToMemory(const std::string& outputName,
                                    const std::function<std::uint8_t*(std::size_t)>& allocate) {
  reportRefusal([&] {
    ElfWriter writer(executableImage);
    if (!buildImage(writer, outputName)) {
      allocate(0);
      return;
    }
    const std::optional<std::uint64_t> size = writer.imageSize();
    if (!size) {
      VX_THROW(VXAWGCompilerException(ErrorMessages::format(ErrorMessageT::cannotWriteFile, outputName)));
    }
    const std::uint64_t padded = (*size + 3) / 4 * 4;
    // The caller's buffer is no block the heap count sees: a record of the
    // request or a listing of gigabytes would otherwise take the process far
    // past the limit after the compilation held well within it. The waves'
    // packed samples come on top of the limit, as the samples they are
    // packed from (several times their size) count in it.
    WorkMeter::expectMemory(WorkMeter::Memory::image, padded - std::min(padded, packedSampleBytes(*wavetableIR)));
    std::uint8_t* out = allocate(static_cast<std::size_t>(padded));
    writer.writeTo(out);
    std::fill(out + *size, out + padded, std::uint8_t{0});
  });
}

// The request's budget may refuse while the image is made: the refusal
// joins the report as an error, as the compiler's own refusals do.
void AWGCompilerImpl::reportRefusal(const std::function<void()>& step) {
  try {
    step();
  } catch (const CompilerException& e) {
    messages.push_back(CompilerMessage{CompilerMessage::error, 0, e.what()});
    VX_THROW(VXAWGCompilerException(e.what()));
  }
}

// A file that cannot be opened fails like any stream that cannot be written.
void AWGCompilerImpl::writeToFile(const std::string& path) {
  std::ofstream file;
  if (path.find('\0') == std::string::npos) file.open(path, std::ios::binary | std::ios::trunc);
  writeToStream(file, path);
}

void AWGCompilerImpl::writeWaveforms(ElfWriter& writer) const {
  if (deviceConstants.mappedWaveforms) {
    writeMappedWaveforms(writer, *wavetableIR, config.sampleFormat);
  } else {
    writeAbsoluteWaveforms(writer, *wavetableIR, config.sampleFormat);
  }
}

// Mapped placement: every used wave in wave-index order at its address; a
// reserve-only wave takes memory but no file bytes.
void AWGCompilerImpl::writeMappedWaveforms(ElfWriter& writer, const WavetableIR& wavetable,
                                           SampleFormat format) {
  wavetable.forEachUsedWaveform(
      [&](const WavetableIR::WavePtr& wave) { addWave(writer, wave, format, true, 0); },
      WaveOrder::Index);
}

// Absolute placement: the loaded waves in address order, the zeros of a
// reserve-only wave written out. Each segment reaches back over the gap
// behind the previous wave with zero bytes, so that the waves form one run
// of memory. The gap is rounded down to the wave's own alignment (64 bytes,
// or a cache line for a wave the wavetable put at the start of one), so the
// padding section starts where that alignment allows; the wave itself always
// lies at its allocated address. A wave below the end of the previous one
// means the wavetable placed them overlapping: an internal error, never a gap
// wrapped around the address space.
void AWGCompilerImpl::writeAbsoluteWaveforms(ElfWriter& writer, const WavetableIR& wavetable,
                                             SampleFormat format) {
  std::uint64_t end = wavetable.getFirstWaveformOffset().value();
  wavetable.forEachUsedWaveform(
      [&](const WavetableIR::WavePtr& wave) {
        if (!wave->load || wave->signal.length == 0) return;
        const std::uint64_t address = wave->globalAddress.value();
        if (address < end) {
          VX_THROW(VXAWGCompilerException("Internal compiler error: waveform '" + wave->name +
                                          "' overlaps the waveform before it in wave memory"));
        }
        const std::uint64_t alignment = std::max<std::uint32_t>(wave->alignment, 1);
        const auto gap = static_cast<std::uint32_t>((address - end) / alignment * alignment);
        end = address + addWave(writer, wave, format, false, gap);
      },
      WaveOrder::Address);
}

void AWGCompilerImpl::addDataSections(ElfWriter& writer, const std::string& outputName) const {
  const auto addPacked = [&](const std::string& name, const std::string& text) {
    if (config.compressSections) {
      addText(writer, name, compressSourceString(text, outputName));
    } else {
      addKeptText(writer, name, text);
    }
  };
  addText(writer, ".filename", fs::path(outputName).filename().string());
  addPacked(".c", *source);
  addPacked(".asm", listing);
  addLineMap(writer, compiler.getLineRows());
  addNodeSection(writer);
  writer.addSignedWords(compiler.getChannelInfo(), ".channels");
  if (needsSampleRateSection()) {
    const auto rate = static_cast<float>(config.sampleRate);
    writer.addWords(std::vector<std::uint32_t>{std::bit_cast<std::uint32_t>(rate)}, ".required_sample_rate");
  }
  addText(writer, ".waveforms", wavetableIR->getJsonIndex(config.sampleFormat));
  addArguments(writer, outputName);
  addText(writer, ".version_json", getJsonVersion());
  const std::array<std::uint32_t, 4> version = getBinVersion();
  writer.addWords(std::vector<std::uint32_t>(version.begin(), version.end()), ".version_bin");
}

// First-generation cores take the nodes as (direct address, words) pairs,
// the others as JSON.
void AWGCompilerImpl::addNodeSection(ElfWriter& writer) const {
  const CustomFunctions::NodeAccessList& nodes = compiler.getNodeAccessList();
  if (!isFirstGeneration(config.deviceType)) {
    addText(writer, ".nodes_json",
            boost::json::serialize(nodeListToJson(nodes, compiler.getNodeToModeMap())));
    return;
  }
  std::vector<std::uint32_t> words;
  for (const NodeMapItem& node : nodes) {
    const auto* direct = dynamic_cast<const DirectAddrNodeMapData*>(&node.target());
    if (!direct) VX_THROW(VXAWGCompilerException("Internal compiler error: node without a register address"));
    words.push_back(direct->address());
    words.push_back(node.size());
  }
  writer.addWords(std::move(words), ".nodes");
}

// Only a program that read DEVICE_SAMPLE_RATE depends on the rate given.
bool AWGCompilerImpl::needsSampleRateSection() const {
  return !std::isnan(config.sampleRate) && compiler.usedDeviceSampleRate();
}

boost::json::object AWGCompilerImpl::nodeListToJson(const CustomFunctions::NodeAccessList& nodes,
                                                    const CustomFunctions::NodeAccessModes& modes) {
  boost::json::array list;
  for (const NodeMapItem& node : nodes) {
    boost::json::object entry = node.toJson();
    boost::json::array names;
    if (const auto found = modes.find(node); found != modes.end()) {
      for (AccessMode mode : found->second) {
        const auto index = static_cast<std::size_t>(mode);
        if (index < std::size(accessModeNames)) names.emplace_back(accessModeNames[index]);
      }
    }
    entry["modes"] = std::move(names);
    list.emplace_back(std::move(entry));
  }
  boost::json::object root;
  root["nodes"] = std::move(list);
  return root;
}

// {"destination": ..., "source": ..., "waves": as CompactJsonWriter writes
// the record, up to its list of waves.
std::string AWGCompilerImpl::argumentsHead(const std::string& outputName) const {
  CompactJsonWriter::Node root;
  root.put("destination", outputName);
  if (!sourceFileName.empty()) root.put("source", sourceFileName);
  std::string head = CompactJsonWriter::write(root);
  head.back() = ',';  // the closing brace
  return head + "\"waves\":";
}

std::string AWGCompilerImpl::getJsonArguments(const std::string& outputName) const {
  std::string text = argumentsHead(outputName);
  text.reserve(text.size() + waveListLength(waveFiles) + 1);
  writeWaveList(waveFiles, [&text](std::string_view piece) { text += piece; });
  text += '}';
  return text;
}

// The arguments record written into the image piece by piece: the list of
// waves may be long, and its text is never made whole beside it. Its bytes
// are charged to the request before they are written.
void AWGCompilerImpl::addArguments(ElfWriter& writer, const std::string& outputName) const {
  std::string head = argumentsHead(outputName);
  const std::uint64_t length = head.size() + waveListLength(waveFiles) + 1;
  WorkMeter::charge(WorkMeter::Work::waveList, WorkMeter::times(length, workPrices::recordCharacter));
  writer.addData(
      length,
      [this, head = std::move(head)](std::uint8_t* out) {
        const auto append = [&out](std::string_view piece) { out = std::copy(piece.begin(), piece.end(), out); };
        append(head);
        writeWaveList(waveFiles, append);
        append("}");
      },
      ".arguments");
}

std::string AWGCompilerImpl::getJsonVersion() const {
  CompactJsonWriter::Node root;
  root.put("compiler", std::to_string(asBinary(getTessoraVersion())));
  root.put("target", targetOf(config.deviceType).name);
  root.put("bitstream", std::to_string(deviceConstants.bitstreamVersion));
  const auto trigger = static_cast<std::size_t>(compiler.getExternalTriggerKind());
  if (trigger < std::size(externalTriggerNames) && externalTriggerNames[trigger]) {
    root.put("external_triggering", externalTriggerNames[trigger]);
  }
  const std::set<std::string>& options = compiler.getUsedOptions();
  if (!options.empty()) {
    CompactJsonWriter::Node list;
    for (const std::string& option : options) list.append(option);
    root.put("required_options", std::move(list));
  }
  return CompactJsonWriter::write(root);
}

std::array<std::uint32_t, 4> AWGCompilerImpl::getBinVersion() const {
  const char* tag = targetOf(config.deviceType).tag;
  std::uint32_t tagWord = 0;
  for (int i = 3; i >= 0; --i) tagWord = tagWord << 8 | static_cast<std::uint8_t>(tag[i]);
  return {asBinary(getTessoraVersion()), tagWord, deviceConstants.bitstreamVersion, 0};
}

}  // namespace vexor
