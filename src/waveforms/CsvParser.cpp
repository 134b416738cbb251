#include "waveforms/CsvParser.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "waveforms/CsvException.h"
#include "waveforms/Signal.h"
#include "waveforms/WaveUtil.h"
#include "waveforms/Waveform.h"
#include "waveforms/WavetableException.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <locale.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vexor {

namespace {

using Pieces = std::vector<std::string_view>;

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

// The non-empty pieces between separators.
template <class IsSeparator>
Pieces split(std::string_view text, IsSeparator isSeparator) {
  Pieces pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || isSeparator(text[i])) {
      if (i > start) pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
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

// The longest number at the start of the text (after white space); what
// follows it is ignored. Message 36 when there is none, 37 when it does not
// fit a double.
double readDouble(std::string_view text, const std::string& fileName, uint64_t line) {
  std::string copy(text);
  char* end = nullptr;
  errno = 0;
  double value = cLocale() != locale_t{} ? ::strtod_l(copy.c_str(), &end, cLocale())
                                         : std::strtod(copy.c_str(), &end);
  if (end == copy.c_str()) failAt(ErrorMessageT::csvNonNumericValue, fileName, line);
  if (errno == ERANGE) failAt(ErrorMessageT::csvValueOutOfRange, fileName, line);
  return value;
}

// The same for a signed 64-bit integer with automatic base (0x hexadecimal,
// leading 0 octal).
int64_t readInt64(std::string_view text, const std::string& fileName, uint64_t line) {
  std::string copy(text);
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(copy.c_str(), &end, 0);
  if (end == copy.c_str()) failAt(ErrorMessageT::csvNonNumericValue, fileName, line);
  if (errno == ERANGE) failAt(ErrorMessageT::csvValueOutOfRange, fileName, line);
  return value;
}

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
               uint64_t line) {
  if (file.rawWords == 0) {
    return {readDouble(text, file.fileName, line), 0};
  }
  int64_t word = readInt64(text, file.fileName, line);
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

// A zeroed buffer of frames x channels samples, checked against the largest
// waveform before anything is allocated.
void sizeBuffer(Signal& signal, uint64_t frames, const std::string& fileName) {
  uint64_t channels = signal.channels;
  if (channels != 0 && frames > Signal::maxSamples / channels) failTooLarge(fileName);
  signal.samples.assign(frames * channels, 0.0);
  signal.markers.assign(frames * channels, 0);
  signal.markerBits.assign(channels, 0);
  signal.reserveOnly = false;
}

void finishLength(Signal& signal) {
  signal.length = signal.channels == 0 ? 0 : signal.samples.size() / signal.channels;
}

// The whole content of a regular file; false when it cannot be opened or is
// no regular file (a FIFO would block).
bool readWaveFile(const std::string& fileName, std::string& content) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  content.clear();
  char chunk[1 << 16];
  while (ok) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    content.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

// Collects the data lines of a file's content and works out its layout and
// channel count, line by line as the layout in force at each line says.
class LineCollector {
 public:
  explicit LineCollector(Waveform& waveform) : waveform_(waveform), file_(*waveform.file) {}

  std::vector<std::string> collect(std::string_view content) {
    std::size_t start = 0;
    while (start < content.size()) {
      std::size_t end = content.find('\n', start);
      if (end == std::string_view::npos) end = content.size();
      ++physicalLine_;
      take(trim(content.substr(start, end - start)));
      start = end + 1;
    }
    finish();
    return std::move(lines_);
  }

 private:
  void take(std::string_view line) {
    if (line.empty()) {
      return;
    }
    if (line.front() == '%') {
      takeComment(line);
      return;
    }
    std::string_view cut = line.substr(0, line.find('%'));
    lines_.emplace_back(cut);
    if (file_.csvFormat == plainTable) {
      takePlainLine(cut);
    } else if (file_.csvFormat == timeList) {
      takeTimeLine(cut);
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
  void takePlainLine(std::string_view cut) {
    if (columns_ == 0) {
      columns_ = countColumns(cut);
    }
    bool hex = cut.size() >= 2 && cut.substr(0, 2) == "0x";
    if (file_.rawWords != 0 && !hex && cut.find_first_of(".e") != std::string_view::npos) {
      file_.rawWords = 0;
    }
  }

  // A new channel block starts where the time turns from positive to
  // negative; the first line of this layout starts one whatever its time.
  void takeTimeLine(std::string_view cut) {
    double time = readDouble(splitTime(cut).first, file_.fileName, physicalLine_);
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
  std::vector<std::string> lines_;
  uint64_t columns_ = 0;
  uint64_t dataLines_ = 0;
  uint64_t physicalLine_ = 0;
  double previousTime_ = -1.0;
  bool firstTimeLine_ = true;
};

// Each line a time and one value per channel; missing values stay 0, a
// line with more values than channels is refused.
void fillTimeTable(Waveform& waveform, const std::vector<std::string>& lines) {
  Signal& signal = waveform.signal;
  const std::string& fileName = waveform.file->fileName;
  // Missing values stay 0, so a wide header over short lines could ask for a
  // buffer far beyond the file's own size. A line of n bytes holds at most
  // n / 2 values; allow eight samples per byte of data, and no more.
  uint64_t dataBytes = 0;
  for (const auto& line : lines) dataBytes += line.size() + 1;
  if (signal.channels != 0 && lines.size() > 8 * dataBytes / signal.channels) failTooLarge(fileName);
  sizeBuffer(signal, lines.size(), fileName);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto pieces = split(lines[i], isTimeSeparator);
    if (pieces.size() > uint64_t{signal.channels} + 1) {
      fail(ErrorMessageT::csvInconsistentChannels, fileName);
    }
    for (std::size_t k = 1; k < pieces.size(); ++k) {
      store(signal, i * signal.channels + (k - 1), {readDouble(pieces[k], fileName, i + 1), 0});
    }
  }
  finishLength(signal);
}

// Channel blocks one after the other, each starting where the time turns
// from positive to negative. The blocks must be as many as the channels and
// equally long; anything else would leave the interleaving short or write
// beyond it.
void fillTimeList(Waveform& waveform, const std::vector<std::string>& lines) {
  Signal& signal = waveform.signal;
  const std::string& fileName = waveform.file->fileName;
  const uint64_t channels = signal.channels;
  const uint64_t count = lines.size();
  signal.samples.assign(count, 0.0);  // one sample per line, bounded by the file
  signal.markers.assign(count, 0);
  signal.markerBits.assign(channels, 0);
  signal.reserveOnly = false;
  std::vector<uint64_t> blockLength(channels, 0);
  double previousTime = -1.0;
  uint64_t channel = 0;
  uint64_t position = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto [timeText, valueText] = splitTime(lines[i]);
    double value = readDouble(valueText, fileName, i + 1);
    double time = readDouble(timeText, fileName, i + 1);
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
  }
  for (uint64_t length : blockLength) {
    if (length * channels != count) fail(ErrorMessageT::csvInconsistentChannels, fileName);
  }
  finishLength(signal);
}

// The first data line whose piece count differs from `expected` (as given
// for each line), or the line count.
template <class ExpectedCount>
std::size_t firstInconsistentLine(const std::vector<std::string>& lines, ExpectedCount expected) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!expected(i, countPieces(lines[i], isCsvSeparator))) return i;
  }
  return lines.size();
}

// The plain table. The lines' piece counts are checked before the buffer
// is sized: a line that breaks the table is reported as it is reached (its
// predecessors' numbers are still checked first), and a buffer is only
// sized for a consistent table, whose size the file's length bounds.
void fillPlainTable(Waveform& waveform, const std::vector<std::string>& lines,
                    AwgDeviceType kind) {
  Signal& signal = waveform.signal;
  const Waveform::File& file = *waveform.file;
  const uint64_t channels = signal.channels;
  const bool columnPerChannel = file.columnPerChannel != 0;
  uint64_t width = 0;  // pieces per line of the one-line-per-channel table
  std::size_t bad = firstInconsistentLine(lines, [&](std::size_t, uint64_t pieces) {
    if (columnPerChannel) return pieces == channels;
    if (width == 0) width = pieces;  // sized from the first line with numbers
    return pieces == width;
  });
  auto indexOf = [&](std::size_t line, std::size_t k) {
    return columnPerChannel ? line * channels + k : k * channels + line;
  };
  bool sized = bad == lines.size();
  if (sized) sizeBuffer(signal, columnPerChannel ? lines.size() : width, file.fileName);
  for (std::size_t i = 0; i < bad; ++i) {
    auto pieces = split(lines[i], isCsvSeparator);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      Sample sample = convert(pieces[k], file, kind, i);
      if (sized) store(signal, indexOf(i, k), sample);
    }
  }
  if (!sized) fail(ErrorMessageT::csvInconsistentChannels, file.fileName);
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
  std::string content;
  if (!readWaveFile(waveform.file->fileName, content)) {
    fail(ErrorMessageT::csvFileEmpty, waveform.file->fileName);
  }
  return LineCollector(waveform).collect(content);
}

void CsvParser::storeFromString(const std::string& text, Waveform& waveform,
                                AwgDeviceType deviceType, uint64_t row, uint64_t column) {
  Signal& signal = waveform.signal;
  Sample sample = convert(text, *waveform.file, deviceType, row);
  uint64_t channels = signal.channels;
  // row < frames keeps row x channels + column inside the buffer.
  if (channels == 0 || column >= channels || row >= signal.samples.size() / channels ||
      signal.markers.size() < signal.samples.size() || signal.markerBits.size() < channels) {
    fail(ErrorMessageT::csvInconsistentChannels, waveform.file->fileName);
  }
  store(signal, row * channels + column, sample);
}

void CsvParser::loadOnFirstUse(Waveform* waveform, AwgDeviceType deviceType) {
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

void CsvParser::parseFile(Waveform* target, AwgDeviceType deviceType) {
  Waveform& waveform = checkedFile(target);
  Waveform::File& file = *waveform.file;
  std::string content;
  if (!readWaveFile(file.fileName, content)) {
    fail(ErrorMessageT::csvFileEmpty, file.fileName);
  }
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
  auto lines = LineCollector(waveform).collect(content);
  content = std::string();
  switch (file.csvFormat) {
    case timeTable: fillTimeTable(waveform, lines); break;
    case timeList: fillTimeList(waveform, lines); break;
    default: fillPlainTable(waveform, lines, deviceType); break;
  }
  // Raw device words convert by the core kind's word width; their samples
  // would differ for another kind under the same digest, so they stay out.
  if (!isRawWordTable(file)) {
    cacheFile(file.fileName, file.hash, signal.channels, signal.markerBits, waveform.playConfig,
              signal.samples, signal.markers);
  }
}

}  // namespace vexor
