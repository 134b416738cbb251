#include "waveforms/CsvParser.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/RegularFile.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "waveforms/CsvException.h"
#include "waveforms/RawWaveFile.h"
#include "waveforms/Signal.h"
#include "waveforms/WaveUtil.h"
#include "waveforms/Waveform.h"
#include "waveforms/WavetableException.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <string_view>

namespace vexor {

namespace {

enum CsvFormat : int32_t { plainTable = 0, timeList = 1, timeTable = 2 };

// Splits the plain table's lines and counts its columns.
bool isCsvSeparator(char c) {
  return c == ',' || c == ';' || c == ' ' || c == '\t';
}

// Splits the header, the time-table lines, and the time from the value in the
// time list: no blank.
bool isTimeSeparator(char c) {
  return c == ',' || c == ';' || c == '\t';
}

bool isBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Calls visit(piece) for every non-empty piece between separators, in order.
template <class IsSeparator, class Visit>
void forEachPiece(std::string_view text, IsSeparator isSeparator, Visit visit) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || isSeparator(text[i])) {
      if (i > start) visit(text.substr(start, i - start));
      start = i + 1;
    }
  }
}

template <class IsSeparator>
uint64_t countPieces(std::string_view text, IsSeparator isSeparator) {
  uint64_t count = 0;
  bool inPiece = false;
  for (char c : text) {
    bool separator = isSeparator(c);
    count += (!separator && !inPiece) ? 1 : 0;
    inPiece = !separator;
  }
  return count;
}

// 1, plus 1 for every run of separators that does not start at the text's
// last character.
uint64_t countColumns(std::string_view text) {
  uint64_t columns = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool runStart = isCsvSeparator(text[i]) && (i == 0 || !isCsvSeparator(text[i - 1]));
    if (runStart && i + 1 != text.size()) ++columns;
  }
  return columns;
}

// The time and the value of a time-list line: before and behind the first
// time separator, or the whole text for both.
std::pair<std::string_view, std::string_view> splitTime(std::string_view line) {
  auto cut = std::find_if(line.begin(), line.end(), isTimeSeparator);
  if (cut == line.end()) {
    return {line, line};
  }
  auto at = static_cast<std::size_t>(cut - line.begin());
  return {line.substr(0, at), trim(line.substr(at + 1))};
}

// The work of reading a wave file, charged to this thread's compilation
// where the file's lines and values are read.
void chargeWaveFile(uint64_t count, uint64_t price) {
  WorkMeter::charge(WorkMeter::Work::waveFiles, WorkMeter::times(count, price));
}

[[noreturn]] void fail(ErrorMessageT id, const std::string& fileName) {
  VX_THROW(CsvException(ErrorMessages::format(id, fileName)));
}

[[noreturn]] void failAt(ErrorMessageT id, const std::string& fileName, uint64_t line) {
  VX_THROW(CsvException(ErrorMessages::format(id, fileName, line)));
}

[[noreturn]] void failTooLarge(const std::string& fileName) {
  VX_THROW(CsvException("CSV file '" + fileName + "' holds more samples than a waveform can take"));
}

// Numbers are read in the C locale whatever the process's locale is.
locale_t cLocale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

// White space as the C library's conversions skip it in the C locale.
bool isNumberSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The common forms of a decimal number, read by std::from_chars: a result is
// taken only where it is certain to be the one strtod gives, bit for bit and
// with the same end. Left to strtod: a leading '+' (and anything else that
// does not start with a digit, '.' or '-'), hexadecimal numbers (from_chars
// stops at the 'x' of "0x1p3" with 0), "inf" and "nan" spellings, and
// results out of range or subnormal, where strtod reports ERANGE and
// from_chars does not always.
bool readCommonReal(const char* first, const char* last, double& value) {
  const char c = *first;
  if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
  double read = 0.0;
  const auto [end, error] = std::from_chars(first, last, read);
  if (error != std::errc{} || !(std::isnormal(read) || read == 0.0)) return false;
  if (end != last && (*end == 'x' || *end == 'X')) return false;
  value = read;
  return true;
}

// Reads the numbers of one file. Each takes the longest number at the start
// of its text (after white space) and ignores what follows it. Numbers are
// read where they stand: the character behind a text must be one that no
// number continues into (a separator, white space, '%', a line end or the
// NUL behind the file's content), so a conversion reading on stops where it
// would in a copy of the text alone.
class NumberReader {
 public:
  explicit NumberReader(const std::string& fileName) : fileName_(fileName) {}

  // Message 36 when the text holds no number or names no finite one ("nan",
  // "inf": a sample must be a value), 37 when it does not fit a double.
  double real(std::string_view text, uint64_t line) {
    const char* start = skipSpace(text, line);
    double value = 0.0;
    if (readCommonReal(start, text.data() + text.size(), value)) return value;
    char* end = nullptr;
    errno = 0;
    value = cLocale() != locale_t{} ? ::strtod_l(start, &end, cLocale()) : std::strtod(start, &end);
    if (end == start) failAt(ErrorMessageT::csvNonNumericValue, fileName_, line);
    if (errno == ERANGE) failAt(ErrorMessageT::csvValueOutOfRange, fileName_, line);
    if (!std::isfinite(value)) failAt(ErrorMessageT::csvNonNumericValue, fileName_, line);
    return value;
  }

  // A signed 64-bit integer with automatic base (0x hexadecimal, leading 0
  // octal); the same messages.
  int64_t integer(std::string_view text, uint64_t line) {
    const char* start = skipSpace(text, line);
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(start, &end, 0);
    if (end == start) failAt(ErrorMessageT::csvNonNumericValue, fileName_, line);
    if (errno == ERANGE) failAt(ErrorMessageT::csvValueOutOfRange, fileName_, line);
    return value;
  }

 private:
  // The first character of the text that is no white space. The skip stays
  // inside the text: the conversions would skip on over a blank separator
  // into the next text's number. A text of white space alone is no number.
  const char* skipSpace(std::string_view text, uint64_t line) const {
    std::size_t at = 0;
    while (at < text.size() && isNumberSpace(text[at])) ++at;
    if (at == text.size()) failAt(ErrorMessageT::csvNonNumericValue, fileName_, line);
    return text.data() + at;
  }

  const std::string& fileName_;
};

bool usesDoraviWords(AwgDeviceType kind) {
  return kind == AwgDeviceType::Doravi || kind == AwgDeviceType::Pinvel;
}

struct Sample {
  double value = 0.0;
  uint8_t marker = 0;
};

// One number of the plain table: a sample value, or a raw device word whose
// width depends on the core kind (16 bits for the Doravi generation, else 18).
Sample convert(std::string_view text, const Waveform::File& file, AwgDeviceType kind,
               NumberReader& numbers, uint64_t line) {
  if (file.rawWords == 0) {
    return {numbers.real(text, line), 0};
  }
  int64_t word = numbers.integer(text, line);
  int64_t maxWord = usesDoraviWords(kind) ? 0xFFFF : 0x3FFFF;
  if (word < 0 || word > maxWord) failAt(ErrorMessageT::csvValueOutOfRange, file.fileName, line);
  double value = usesDoraviWords(kind) ? util::wave::awg2double(static_cast<uint16_t>(word))
                                       : util::wave::awg2double16(static_cast<uint32_t>(word));
  return {value, util::wave::awg2marker(static_cast<uint16_t>(word & 0xFFFF))};
}

void store(Signal& signal, uint64_t index, Sample sample) {
  signal.samples[index] = sample.value;
  signal.markers[index] = sample.marker;
  signal.markerBits[index % signal.channels] |= sample.marker;
}

// A zeroed buffer of frames x channels samples, checked against the sample
// budget of every waveform before anything is allocated.
void sizeBuffer(Signal& signal, uint64_t frames, const std::string& fileName) {
  uint64_t channels = signal.channels;
  if (channels != 0 && frames > Signal::maxSamples / channels) failTooLarge(fileName);
  WorkMeter::chargeSamples(frames * channels);
  signal.samples.assign(frames * channels, 0.0);
  signal.markers.assign(frames * channels, 0);
  signal.markerBits.assign(channels, 0);
  signal.reserveOnly = false;
}

void finishLength(Signal& signal) {
  signal.length = signal.channels == 0 ? 0 : signal.samples.size() / signal.channels;
}

static_assert(util::wave::maxWaveFileBytes == 16 * Signal::maxSamples);

// The whole content of a wave file, with a NUL behind it that ends the
// conversion of a number at the file's end. The buffer is not zero-filled
// first: the read writes every byte of it.
class WaveFileContent {
 public:
  // Message 38 when the file cannot be opened, is empty, cannot be read in
  // full or is no regular file (a FIFO is refused, not waited on); a file
  // beyond the byte limit is refused by its size before anything is
  // allocated.
  explicit WaveFileContent(const std::string& fileName) {
    const auto file = RegularFile::open(fileName);
    if (!file || file->size() == 0) fail(ErrorMessageT::csvFileEmpty, fileName);
    if (file->size() > util::wave::maxWaveFileBytes) {
      VX_THROW(CsvException("Error loading file '" + fileName + "': it holds " +
                            std::to_string(file->size()) + " bytes, more than the limit of " +
                            std::to_string(util::wave::maxWaveFileBytes) + "."));
    }
    size_ = static_cast<std::size_t>(file->size());
    chargeWaveFile(size_, workPrices::waveFileByte);
    WorkMeter::expectMemory(WorkMeter::Memory::waveFileText, size_ + 1);
    bytes_ = std::make_unique_for_overwrite<char[]>(size_ + 1);
    if (!file->readExactly(0, bytes_.get(), size_)) fail(ErrorMessageT::csvFileEmpty, fileName);
    bytes_[size_] = '\0';
  }

  std::string_view text() const { return {bytes_.get(), size_}; }
  void release() {
    bytes_.reset();
    size_ = 0;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// The lines of a file's content in turn, white space cut at both ends.
class LineReader {
 public:
  explicit LineReader(std::string_view content) : content_(content) {}

  // The next line, or false at the end of the content.
  bool next(std::string_view& line) {
    if (position_ >= content_.size()) return false;
    std::size_t end = content_.find('\n', position_);
    if (end == std::string_view::npos) end = content_.size();
    line = trim(content_.substr(position_, end - position_));
    position_ = end + 1;
    ++number_;
    return true;
  }

  // The number of the line last returned, counted from 1 over all lines.
  uint64_t number() const { return number_; }

 private:
  std::string_view content_;
  std::size_t position_ = 0;
  uint64_t number_ = 0;
};

bool isDataLine(std::string_view line) {
  return !line.empty() && line.front() != '%';
}

// A data line up to its inline comment; the rest is not trimmed again.
std::string_view withoutComment(std::string_view line) {
  return line.substr(0, line.find('%'));
}

// Calls visit(text, index) for every data line, its inline comment cut, with
// its index among the data lines counted from 0, until visit returns false.
// Nothing is kept: the samples are filled straight from the file's content.
template <class Visit>
void forEachDataLine(std::string_view content, Visit visit) {
  LineReader reader(content);
  std::string_view line;
  uint64_t index = 0;
  while (reader.next(line)) {
    if (isDataLine(line) && !visit(withoutComment(line), index++)) return;
  }
}

// Works out a file's layout and channel count, line by line as the layout in
// force at each line says, and counts its data lines; keeps the data lines
// only when asked to.
class LayoutScan {
 public:
  LayoutScan(Waveform& waveform, NumberReader& numbers)
      : waveform_(waveform), file_(*waveform.file), numbers_(numbers) {}

  // Returns the number of data lines.
  uint64_t run(std::string_view content, std::vector<std::string>* keep = nullptr) {
    LineReader reader(content);
    std::string_view line;
    while (reader.next(line)) {
      // Each line is found again by the fill: the price takes in both.
      chargeWaveFile(1, workPrices::waveFileLine);
      physicalLine_ = reader.number();
      if (line.empty()) continue;
      if (line.front() == '%') {
        takeComment(line);
        continue;
      }
      std::string_view text = withoutComment(line);
      if (keep != nullptr) keep->emplace_back(text);
      takeDataLine(text);
    }
    finish();
    return dataLines_;
  }

 private:
  void takeDataLine(std::string_view text) {
    if (file_.csvFormat == plainTable) {
      takePlainLine(text);
    } else if (file_.csvFormat == timeList) {
      takeTimeLine(text);
    }
    ++dataLines_;
  }

  // A "% Time (s)" header switches to the time layouts: with two or more
  // further column names to the time table.
  void takeComment(std::string_view line) {
    if (file_.csvFormat == timeList || line.size() < 10 ||
        line.find("% Time (s)") == std::string_view::npos) {
      return;
    }
    auto pieces = countPieces(line, isTimeSeparator);
    if (pieces > 2) {
      file_.csvFormat = timeTable;
      columns_ = pieces - 1;
    } else {
      file_.csvFormat = timeList;
    }
  }

  // Counts the columns on the first line; any line with a "." or an "e"
  // that does not start with "0x" makes the file one of sample values.
  void takePlainLine(std::string_view text) {
    if (columns_ == 0) {
      columns_ = countColumns(text);
    }
    bool hex = text.size() >= 2 && text.substr(0, 2) == "0x";
    // Two searches for one character each: find_first_of compares every
    // character against the set, many times slower on a long line.
    if (file_.rawWords != 0 && !hex &&
        (text.find('.') != std::string_view::npos || text.find('e') != std::string_view::npos)) {
      file_.rawWords = 0;
    }
  }

  // A new channel block starts where the time turns from positive to
  // negative; the first line of this layout starts one whatever its time.
  void takeTimeLine(std::string_view text) {
    chargeWaveFile(1, workPrices::waveFileValue);
    double time = numbers_.real(splitTime(text).first, physicalLine_);
    if (firstTimeLine_ || (time < 0 && previousTime_ > 0)) ++columns_;
    firstTimeLine_ = false;
    previousTime_ = time;
  }

  void finish() {
    if (dataLines_ == 0) fail(ErrorMessageT::csvFileEmpty, file_.fileName);
    uint64_t channels = columns_;
    file_.columnPerChannel = dataLines_ < columns_ ? 0 : 1;
    if (file_.columnPerChannel == 0) channels = dataLines_;
    if (file_.csvFormat == timeTable) channels = columns_;
    if (channels == 0 || channels > 0xFFFF) {
      VX_THROW(CsvException("CSV file '" + file_.fileName + "' has more than 65535 channels"));
    }
    Signal& signal = waveform_.signal;
    signal.channels = static_cast<uint16_t>(channels);
    signal.markerBits.resize(channels);
    finishLength(signal);
  }

  Waveform& waveform_;
  Waveform::File& file_;
  NumberReader& numbers_;
  uint64_t columns_ = 0;
  uint64_t dataLines_ = 0;
  uint64_t physicalLine_ = 0;
  double previousTime_ = -1.0;
  bool firstTimeLine_ = true;
};

// Each line a time and one value per channel; missing values stay 0, so a
// wide header over time-only lines is a wave of zeros, held to the sample
// budget like any other. A line with more values than channels is refused,
// and so is a line without even a time.
void fillTimeTable(Waveform& waveform, std::string_view content, uint64_t lines,
                   NumberReader& numbers) {
  Signal& signal = waveform.signal;
  const std::string& fileName = waveform.file->fileName;
  const uint64_t channels = signal.channels;
  sizeBuffer(signal, lines, fileName);
  forEachDataLine(content, [&](std::string_view line, uint64_t i) {
    uint64_t pieces = countPieces(line, isTimeSeparator);
    if (pieces == 0) fail(ErrorMessageT::csvFileEmpty, fileName);
    if (pieces > channels + 1) fail(ErrorMessageT::csvInconsistentChannels, fileName);
    chargeWaveFile(pieces - 1, workPrices::waveFileValue);
    uint64_t k = 0;
    forEachPiece(line, isTimeSeparator, [&](std::string_view piece) {
      if (k > 0) store(signal, i * channels + (k - 1), {numbers.real(piece, i + 1), 0});
      ++k;
    });
    return true;
  });
  finishLength(signal);
}

// Channel blocks one after the other, each starting where the time turns
// from positive to negative. The blocks must be as many as the channels and
// equally long; anything else would leave the interleaving short or write
// beyond it.
void fillTimeList(Waveform& waveform, std::string_view content, uint64_t count,
                  NumberReader& numbers) {
  Signal& signal = waveform.signal;
  const std::string& fileName = waveform.file->fileName;
  const uint64_t channels = signal.channels;
  WorkMeter::chargeSamples(count);
  chargeWaveFile(count, workPrices::waveFileValue);  // the value; the scan charged the time
  signal.samples.assign(count, 0.0);  // one sample per line, bounded by the file
  signal.markers.assign(count, 0);
  signal.markerBits.assign(channels, 0);
  signal.reserveOnly = false;
  std::vector<uint64_t> blockLength(channels, 0);
  double previousTime = -1.0;
  uint64_t channel = 0;
  uint64_t position = 0;
  forEachDataLine(content, [&](std::string_view line, uint64_t i) {
    auto [timeText, valueText] = splitTime(line);
    double value = numbers.real(valueText, i + 1);
    double time = numbers.real(timeText, i + 1);
    if (time < 0 && previousTime > 0) {
      ++channel;
      position = 0;
    }
    if (channel >= channels || position + channel >= count) {
      fail(ErrorMessageT::csvInconsistentChannels, fileName);
    }
    store(signal, position + channel, {value, 0});
    ++blockLength[channel];
    position += channels;
    previousTime = time;
    return true;
  });
  for (uint64_t length : blockLength) {
    if (length * channels != count) fail(ErrorMessageT::csvInconsistentChannels, fileName);
  }
  finishLength(signal);
}

// The first data line that breaks the plain table, and whether it breaks it
// by holding no value at all.
struct TableBreak {
  uint64_t line;
  bool noValue = false;
};

// Lines must hold as many pieces as channels (one column per channel) or as
// the first line (one line per channel), and at least one.
TableBreak findTableBreak(std::string_view content, uint64_t lines, bool columnPerChannel,
                          uint64_t channels, uint64_t& width) {
  TableBreak found{lines};
  forEachDataLine(content, [&](std::string_view line, uint64_t i) {
    uint64_t pieces = countPieces(line, isCsvSeparator);
    if (i == 0) width = pieces;
    if (pieces != 0 && pieces == (columnPerChannel ? channels : width)) return true;
    found = {i, pieces == 0};
    return false;
  });
  return found;
}

// The plain table. The lines' piece counts are checked before the buffer
// is sized: a line that breaks the table is reported as it is reached (its
// predecessors' numbers are still checked first), and a buffer is only
// sized for a consistent table, whose size the file's length bounds. A line
// without any value is refused like a file without any.
void fillPlainTable(Waveform& waveform, std::string_view content, uint64_t lines,
                    AwgDeviceType kind, NumberReader& numbers) {
  Signal& signal = waveform.signal;
  const Waveform::File& file = *waveform.file;
  const uint64_t channels = signal.channels;
  const bool columnPerChannel = file.columnPerChannel != 0;
  uint64_t width = 0;  // pieces per line of the one-line-per-channel table
  const TableBreak broken = findTableBreak(content, lines, columnPerChannel, channels, width);
  // The lines before the break are converted, each of them as wide as the
  // table.
  chargeWaveFile(WorkMeter::times(broken.line, columnPerChannel ? channels : width), workPrices::waveFileValue);
  const bool sized = broken.line == lines;
  if (sized) sizeBuffer(signal, columnPerChannel ? lines : width, file.fileName);
  auto indexOf = [&](uint64_t line, uint64_t k) {
    return columnPerChannel ? line * channels + k : k * channels + line;
  };
  forEachDataLine(content, [&](std::string_view line, uint64_t i) {
    if (i == broken.line) return false;
    uint64_t k = 0;
    forEachPiece(line, isCsvSeparator, [&](std::string_view piece) {
      Sample sample = convert(piece, file, kind, numbers, i);
      if (sized) store(signal, indexOf(i, k), sample);
      ++k;
    });
    return true;
  });
  if (!sized) {
    fail(broken.noValue ? ErrorMessageT::csvFileEmpty : ErrorMessageT::csvInconsistentChannels,
         file.fileName);
  }
  finishLength(signal);
}

bool isRawWordTable(const Waveform::File& file) {
  return file.csvFormat == plainTable && file.rawWords != 0;
}

}  // namespace

Waveform& CsvParser::checkedFile(Waveform* waveform) {
  if (waveform == nullptr || !waveform->file) {
    VX_THROW(CsvException(ErrorMessages::format(ErrorMessageT::noWaveformNamed,
                                                waveform ? waveform->name : std::string())));
  }
  return *waveform;
}

std::vector<std::string> CsvParser::readLines(Waveform& waveform) {
  const WaveFileContent content(waveform.file->fileName);
  NumberReader numbers(waveform.file->fileName);
  std::vector<std::string> lines;
  LayoutScan(waveform, numbers).run(content.text(), &lines);
  return lines;
}

void CsvParser::storeFromString(const std::string& text, Waveform& waveform,
                                AwgDeviceType deviceType, uint64_t row, uint64_t column) {
  Signal& signal = waveform.signal;
  NumberReader numbers(waveform.file->fileName);
  Sample sample = convert(text, *waveform.file, deviceType, numbers, row);
  uint64_t channels = signal.channels;
  // row < frames keeps row x channels + column inside the buffer.
  if (channels == 0 || column >= channels || row >= signal.samples.size() / channels ||
      signal.markers.size() < signal.samples.size() || signal.markerBits.size() < channels) {
    fail(ErrorMessageT::csvInconsistentChannels, waveform.file->fileName);
  }
  store(signal, row * channels + column, sample);
}

void CsvParser::loadOnFirstUse(Waveform* waveform, AwgDeviceType deviceType) {
  if (waveform != nullptr && waveform->type == Waveform::File::Type::RAW) {
    loadRawOnFirstUse(*waveform);
    return;
  }
  if (waveform == nullptr || waveform->type != Waveform::File::Type::CSV) {
    return;
  }
  Signal& signal = waveform->signal;
  if (signal.reserveOnly) {
    auto count = Signal::checkedSampleCount(signal.length, signal.channels);
    if (signal.samples.size() < count) signal.samples.resize(count, 0.0);
    if (signal.markers.size() < count) signal.markers.resize(count, 0);
  }
  if (!signal.samples.empty()) {
    return;
  }
  try {
    parseFile(waveform, deviceType);
  } catch (const CsvException& e) {
    VX_THROW(WavetableException(e.what()));
  }
}

// A raw wave was registered by its length alone; its file is read now, for
// as many samples as it was registered with.
void CsvParser::loadRawOnFirstUse(Waveform& waveform) {
  if (!waveform.file || !RawWaveFile::isUnread(waveform.signal)) return;
  try {
    waveform.signal = RawWaveFile(waveform.file->fileName).read(waveform.signal.length);
  } catch (const Exception& e) {
    VX_THROW(WavetableException(e.what()));
  }
}

void CsvParser::parseFile(Waveform* target, AwgDeviceType deviceType) {
  Waveform& waveform = checkedFile(target);
  Waveform::File& file = *waveform.file;
  WaveFileContent bytes(file.fileName);
  const std::string_view content = bytes.text();
  // Digest and parse come from the same bytes, so a file changing meanwhile
  // cannot be cached under another content's digest.
  if (isEnabled()) {
    file.hash = getContentHash(content);
  }
  CachedFile cached = getCachedFile(file.hash, file.fileName);
  Signal& signal = waveform.signal;
  if (!cached.samples.empty()) {
    signal.channels = static_cast<uint16_t>(cached.markerBits.size());
    signal.samples = std::move(cached.samples);
    signal.markers = std::move(cached.markers);
    signal.markerBits = std::move(cached.markerBits);
    signal.reserveOnly = false;
    finishLength(signal);
    return;
  }
  NumberReader numbers(file.fileName);
  const uint64_t lines = LayoutScan(waveform, numbers).run(content);
  switch (file.csvFormat) {
    case timeTable: fillTimeTable(waveform, content, lines, numbers); break;
    case timeList: fillTimeList(waveform, content, lines, numbers); break;
    default: fillPlainTable(waveform, content, lines, deviceType, numbers); break;
  }
  bytes.release();  // before the cache image is built beside the samples
  // Raw device words convert by the core kind's word width; their samples
  // would differ for another kind under the same digest, so they stay out.
  if (!isRawWordTable(file)) {
    cacheFile(file.fileName, file.hash, signal.channels, signal.markerBits, waveform.playConfig,
              signal.samples, signal.markers);
  }
}

}  // namespace vexor
