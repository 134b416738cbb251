#include "waveforms/CsvParser.h"

#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"

#include "foundation/TempFolder.h"
#include "DeviceConstantsFixture.h"
#include "waveforms/CsvException.h"
#include "waveforms/WaveUtil.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WaveformIR.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

using namespace vexor;
namespace fs = boost::filesystem;

namespace {

using Type = Waveform::File::Type;

std::string repeat(const std::string& text, std::size_t n) {
  std::string all;
  all.reserve(text.size() * n);
  for (std::size_t i = 0; i < n; ++i) all += text;
  return all;
}

class CsvParserTest : public ::testing::Test {
 protected:
  std::shared_ptr<WaveformFront> wave(const std::string& content) {
    auto path = folder.writeFile("wave" + std::to_string(++files) + ".csv", content);
    return waveOf(path);
  }
  static std::shared_ptr<WaveformFront> waveOf(const std::string& path) {
    auto w = std::make_shared<WaveformFront>("w", Type::CSV, vexor::testing::kaltor());
    w->file = std::make_shared<Waveform::File>(path);
    return w;
  }
  // The CsvException text of parsing content, with the file name as "F".
  std::string failure(const std::string& content, AwgDeviceType kind = AwgDeviceType::Kaltor) {
    auto w = wave(content);
    try {
      parser.csvFileToWaveform(w, kind);
    } catch (const CsvException& e) {
      std::string text = e.what();
      auto at = text.find(w->file->fileName);
      if (at != std::string::npos) text.replace(at, w->file->fileName.size(), "F");
      return text;
    }
    return "no failure";
  }

  test::TempFolder folder;
  CsvParser parser{0, ""};
  int files = 0;
};

struct LayoutCase {
  const char* what;
  std::string content;
  int32_t format;
  int32_t columnPerChannel;
  uint16_t channels;
  std::vector<double> samples;
};

TEST_F(CsvParserTest, ReadsTheThreeLayouts) {
  const LayoutCase cases[] = {
      {"one column per channel", "0.1, 0.2, 0.3\n0.4,0.5,0.6\n0.7 0.8\t0.9\n1.0;1.1;1.2\n", 0, 1, 3,
       {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2}},
      {"one line per channel", "0.1 0.2 0.3 0.4\n0.5 0.6 0.7 0.8\n", 0, 0, 2,
       {0.1, 0.5, 0.2, 0.6, 0.3, 0.7, 0.4, 0.8}},
      {"CRLF, trailing separator, blank lines and comments",
       "% comment\r\n\r\n  0.5,0.25, \r\n-0.5,-0.25 % inline\r\n\r\n", 0, 1, 2,
       {0.5, 0.25, -0.5, -0.25}},
      {"time list of two channels", "% Time (s), value\n-1,0.1\n0,0.2\n1,0.3\n-1,0.4\n0,0.5\n1,0.6\n",
       1, 1, 2, {0.1, 0.4, 0.2, 0.5, 0.3, 0.6}},
      {"rising time list", "% Time (s)\n0\t0.1\n1\t0.2\n2;0.3\n", 1, 1, 1, {0.1, 0.2, 0.3}},
      {"time table, short line, text time", "% Time (s);a;b\n0;0.1;0.2\n1;0.3\nlater;0.5;0.6\n", 2,
       1, 2, {0.1, 0.2, 0.3, 0.0, 0.5, 0.6}},
      // 17 names over three time-only lines: 51 zero samples from 75 bytes
      {"time table of times only", "% Time (s)" + repeat(",ab", 17) + "\n0.000001\n1\n2\n", 2, 0, 17,
       std::vector<double>(51, 0.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = wave(c.content);
    parser.csvFileToWaveform(w, AwgDeviceType::Kaltor);
    EXPECT_EQ(w->file->csvFormat, c.format);
    EXPECT_EQ(w->file->columnPerChannel, c.columnPerChannel);
    EXPECT_EQ(w->file->rawWords, c.format == 0 ? 0 : 1);  // only the plain table decides
    EXPECT_EQ(w->signal.channels, c.channels);
    EXPECT_EQ(w->signal.length, c.samples.size() / c.channels);
    EXPECT_EQ(w->signal.samples, c.samples);
    EXPECT_EQ(w->signal.markers, std::vector<uint8_t>(c.samples.size(), 0));
    EXPECT_EQ(w->signal.markerBits.size(), c.channels);
    EXPECT_TRUE(w->file->hash.empty());  // cache off: no digest
  }
}

// Whole numbers are raw device words: 16 bits (14-bit sample, 2 marker bits)
// on the Doravi generation, 18 bits (16-bit sample) on the others.
TEST_F(CsvParserTest, RawWordsConvertByCoreKind) {
  struct Case {
    std::string word;
    AwgDeviceType kind;
    double sample;
    uint8_t marker;
  };
  const Case cases[] = {
      {"16383", AwgDeviceType::Doravi, 16380 / 32767.0, 3},
      {"0x3FFF", AwgDeviceType::Pinvel, 16380 / 32767.0, 3},
      {"16383", AwgDeviceType::Kaltor, 4095 / 32767.0, 3},
      {"65535", AwgDeviceType::Doravi, -4 / 32767.0, 3},
      {"65536", AwgDeviceType::Kaltor, 16384 / 32767.0, 0},
      {"262143", AwgDeviceType::MusaroQa, -1 / 32767.0, 3},
      {"017", AwgDeviceType::MusaroSg, 3 / 32767.0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    auto w = wave(c.word + "\n" + c.word + "\n");
    parser.csvFileToWaveform(w, c.kind);
    EXPECT_EQ(w->file->rawWords, 1);
    EXPECT_EQ(w->signal.samples, std::vector<double>(2, c.sample));
    EXPECT_EQ(w->signal.markers, std::vector<uint8_t>(2, c.marker));
    EXPECT_EQ(w->signal.markerBits, std::vector<uint8_t>{c.marker});
  }
}

TEST_F(CsvParserTest, RawWordDetection) {
  struct Case {
    std::string content;
    int32_t rawWords;
  };
  const Case cases[] = {
      {"0x1f 0x2e\n", 1},         // hexadecimal keeps it raw despite the "e"
      {"12 0x1f 0x2e\n", 0},      // behind a decimal word the "e" counts
      {"1 2\n3 4.0\n", 0},        // a point on any line
      {"1E2 2\n3 4\n", 1},        // capital E does not count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto w = wave(c.content);
    parser.getLineVector(w);
    EXPECT_EQ(w->file->rawWords, c.rawWords);
  }
}

// Every form the C library's strtod reads gives the same double, bit for
// bit, and the same refusal: the common decimal forms and those only strtod
// knows (a '+', hexadecimal, leading white space), the longest number at the
// start of a text, and results out of range or subnormal.
TEST_F(CsvParserTest, NumberForms) {
  struct Case {
    std::string text;
    double value;
    const char* message = nullptr;
  };
  const char* const outOfRange = "value in CSV file 'F' (line 1) out of range";
  const char* const notANumber = "wrong value in CSV file 'F' (line 1), only numerical values are allowed";
  const Case cases[] = {
      {"0.1", 0x1.999999999999ap-4},
      {"-2.5e-3", -0.0025},
      {".5", 0.5},
      {"5.", 5.0},
      {"-.5", -0.5},
      {"-0", -0.0},
      {"0e-999", 0.0},
      {"1e", 1.0},
      {"2.5e+", 2.5},
      {"1.5abc", 1.5},
      {"0.000000000000000000000000000001", 1e-30},
      {"123456789012345678901234567890.5", 123456789012345678901234567890.5},
      {"1.7976931348623157e308", 0x1.fffffffffffffp+1023},
      {"2.2250738585072014e-308", 0x1p-1022},
      {"+1.5", 1.5},
      {"0x1p3", 8.0},
      {"0X1P-2", 0.25},
      {"-0x1.8p1", -3.0},
      {"0x", 0.0},
      {"1e309", 0, outOfRange},
      {"1e-400", 0, outOfRange},
      {"1e-310", 0, outOfRange},                    // subnormal
      {"2.2250738585072011e-308", 0, outOfRange},   // just below the smallest normal
      {"-inf", 0, notANumber},
      {"+infinity", 0, notANumber},
      {"-nan", 0, notANumber},
      {"nan(1)", 0, notANumber},
      {"+", 0, notANumber},
      {"-.", 0, notANumber},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The first line makes the table one of sample values; the number under
    // test ends the file, with and without a line end behind it.
    for (const char* end : {"\n", ""}) {
      if (c.message != nullptr) {
        EXPECT_EQ(failure("0.5\n" + c.text + end), c.message);
        continue;
      }
      auto w = wave("0.5\n" + c.text + end);
      parser.csvFileToWaveform(w, AwgDeviceType::Kaltor);
      ASSERT_EQ(w->signal.samples.size(), 2u);
      EXPECT_EQ(std::bit_cast<uint64_t>(w->signal.samples[1]), std::bit_cast<uint64_t>(c.value))
          << w->signal.samples[1];
    }
  }
  // The same in the time layouts, where values stand beside times.
  auto list = wave("% Time (s)\n0,+0x1p-1\n1, 1e\n");
  parser.csvFileToWaveform(list, AwgDeviceType::Kaltor);
  EXPECT_EQ(list->signal.samples, (std::vector<double>{0.5, 1.0}));
  auto table = wave("% Time (s),a,b\n0,-0x1p1,.25\n");
  parser.csvFileToWaveform(table, AwgDeviceType::Kaltor);
  EXPECT_EQ(table->signal.samples, (std::vector<double>{-2.0, 0.25}));
  // White space is skipped inside a value only: a value of white space alone
  // is none, though a number follows behind the blank that ends it.
  auto spaced = wave("0.5 0.25\n0.5 \f0.75\n");
  parser.csvFileToWaveform(spaced, AwgDeviceType::Kaltor);
  EXPECT_EQ(spaced->signal.samples, (std::vector<double>{0.5, 0.25, 0.5, 0.75}));
  EXPECT_EQ(failure("0.5 0.25 0.1\n0.5 \v 0.5\n"),
            "wrong value in CSV file 'F' (line 1), only numerical values are allowed");
}

TEST_F(CsvParserTest, FailuresNameFileAndLine) {
  struct Case {
    const char* what;
    std::string content;
    AwgDeviceType kind;
    std::string message;
  };
  const std::string m35 = "CSV file 'F' has an inconsistent number of channels";
  const std::string m38 = "CSV file 'F' exists but is empty";
  auto m36 = [](int line) {
    return "wrong value in CSV file 'F' (line " + std::to_string(line) +
           "), only numerical values are allowed";
  };
  auto m37 = [](int line) {
    return "value in CSV file 'F' (line " + std::to_string(line) + ") out of range";
  };
  const auto kaltor = AwgDeviceType::Kaltor;
  const Case cases[] = {
      {"only comments", "% a\n\n   \n% b\n", kaltor, m38},
      {"comma and blank before a comment", "1, 2, 3, % c\n4,5,6\n7,8,9\n1,2,3\n", kaltor, m35},
      {"short second line per channel", "0.1 0.2 0.3 0.4\n0.5 0.6 0.7\n", kaltor, m35},
      {"short row", "0.1,0.2\n0.3\n0.5,0.6\n", kaltor, m35},
      {"bad first value, column per channel", "x,0.5\n0.1,0.2\n0.3,0.4\n", kaltor, m36(0)},
      {"bad first value, line per channel", "x 0.5 0.6\n0.1 0.2 0.3\n", kaltor, m36(0)},
      {"bad value before a broken row", "0.1\nx\n0.2 0.3\n", kaltor, m36(1)},
      {"double out of range", "0.1\n1e999\n", kaltor, m37(1)},
      {"time list: bad time on file line 3", "% Time (s),v\n\nabc,0.1\n", kaltor, m36(3)},
      {"time table: bad value in data line 2", "% Time (s),a,b\n0,1,2\n1,x,2\n", kaltor, m36(2)},
      {"time list: bad value in data line 1", "% Time (s)\n0,bad\n", kaltor, m36(1)},
      {"raw word above 16 bits", "65536\n", AwgDeviceType::Doravi, m37(0)},
      {"raw word above 16 bits", "65536\n", AwgDeviceType::Pinvel, m37(0)},
      {"raw word above 18 bits", "262144\n", kaltor, m37(0)},
      {"raw word above 18 bits", "262144\n", AwgDeviceType::MusaroSgNx, m37(0)},
      {"negative raw word", "-1\n", kaltor, m37(0)},
      {"raw word beyond 64 bits", "99999999999999999999\n", kaltor, m37(0)},
      // non-finite texts are no sample values
      {"nan value", "0.5\nnan\n", kaltor, m36(1)},
      {"infinite value", "inf,0.5\n0.1,0.2\n", kaltor, m36(0)},
      {"infinite time-list value", "% Time (s)\n0,0.5\n1,-infinity\n", kaltor, m36(2)},
      {"nan time-table value", "% Time (s),a,b\n0,NAN,1\n", kaltor, m36(1)},
      {"nan time on file line 3", "% Time (s)\n0,0.5\nnan,0.1\n", kaltor, m36(3)},
      // a data line without any value is refused like a file without any
      {"separators only", ",,\n", kaltor, m38},
      {"separators only, two lines", ",,\n,,\n", kaltor, m38},
      {"a line of separators inside the table", "1,2\n,,\n3,4\n", kaltor, m38},
      {"bad value before a line of separators", "x,2\n ; \n", kaltor, m36(0)},
      {"time table line of separators", "% Time (s),a,b\n0,1,2\n,,\n", kaltor, m38},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failure(c.content, c.kind), c.message);
  }
}

TEST_F(CsvParserTest, MissingFileOrWaveFails) {
  EXPECT_THROW(parser.csvFileToWaveform(waveOf(folder.file("none.csv")),
                                        AwgDeviceType::Kaltor),
               CsvException);
  fs::create_directory(folder.path() / "dir.csv");
  EXPECT_THROW(parser.csvFileToWaveform(waveOf(folder.file("dir.csv")),
                                        AwgDeviceType::Kaltor),
               CsvException);
  // A FIFO without a writer is refused at once, not waited on.
  const fs::path fifo = folder.path() / "fifo.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(parser.csvFileToWaveform(waveOf(fifo.string()), AwgDeviceType::Kaltor), CsvException);
  // A file far beyond any wave is refused before it is read (a sparse file
  // costs no disk).
  const fs::path huge = folder.path() / "huge.csv";
  folder.writeFile("huge.csv", "1\n");
  fs::resize_file(huge, util::wave::maxWaveFileBytes + 1);
  try {
    parser.csvFileToWaveform(waveOf(huge.string()), AwgDeviceType::Kaltor);
    ADD_FAILURE() << "a huge file was read";
  } catch (const CsvException& e) {
    EXPECT_NE(std::string(e.what()).find("more than the limit of"), std::string::npos) << e.what();
  }
  auto noFile = std::make_shared<WaveformFront>("lonely", Type::CSV, vexor::testing::kaltor());
  try {
    parser.csvFileToWaveform(noFile, AwgDeviceType::Kaltor);
    FAIL();
  } catch (const CsvException& e) {
    EXPECT_STREQ(e.what(), "no waveform with the name 'lonely' found");
  }
  EXPECT_THROW(parser.csvFileToWaveform(std::shared_ptr<WaveformIR>(), AwgDeviceType::Kaltor),
               CsvException);
}

// Files whose layout would write beyond the sample buffer, or size one of
// billions of samples, fail in order instead.
TEST_F(CsvParserTest, MalformedFilesFailWithoutOverrunOrHugeBuffers) {
  struct Case {
    const char* what;
    std::string content;
    std::string message;
  };
  const std::string m35 = "CSV file 'F' has an inconsistent number of channels";
  const Case cases[] = {
      {"time table line with more values than channels", "% Time (s),a,b\n0,1,2\n1,1,2,3\n", m35},
      {"time list blocks of unequal length", "% Time (s)\n-1,0.1\n0,0.2\n1,0.3\n-1,0.4\n1,0.5\n", m35},
      {"header after data: one block for three channels",
       "0.1 0.2 0.3\n% Time (s)\n0,0.4\n1,0.5\n", m35},
      {"more than 65535 channels", "% Time (s)" + repeat(",a", 65536) + "\n0,1\n",
       "CSV file 'F' has more than 65535 channels"},
      // 500000 columns on the first line, 60000 one-number lines: one line
      // per channel would be 3e10 samples.
      {"long first line, many short ones", repeat("0.5 ", 500000) + "\n" + repeat("0.5\n", 60000),
       m35},
      // 65535 channels of one column each and 70000 rows: 4.6e9 samples.
      {"wide first row, many short rows", repeat("0.5 ", 65535) + "\n" + repeat("0.5\n", 70000),
       m35},
      // A 65535-column header over 20000 lines of one time each: missing
      // values are 0, but 1.3e9 of them (10 GB) from a 170 kB file is no
      // waveform anyone meant.
      {"wide time-table header over short lines", "% Time (s)" + repeat(",a", 65535) + "\n" + repeat("0\n", 20000),
       "CSV file 'F' holds more samples than a waveform can take"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failure(c.content), c.message);
  }
}

// Missing values of the time table are zeros: any file whose samples fit
// the sample budget is read, however few bytes it has.
TEST_F(CsvParserTest, TimeTableOfZerosWithinTheSampleBudget) {
  auto w = wave("% Time (s)" + repeat(",a", 1000) + "\n" + repeat("0\n", 1000));
  parser.csvFileToWaveform(w, AwgDeviceType::Kaltor);
  EXPECT_EQ(w->signal.channels, 1000);
  EXPECT_EQ(w->signal.length, 1000u);
  EXPECT_EQ(w->signal.samples, std::vector<double>(1000000, 0.0));
}

// The public one-number store keeps to the buffer whatever row and column
// it is given.
TEST_F(CsvParserTest, SetSampleFromStringStaysInsideTheBuffer) {
  auto w = wave("0.1 0.2\n0.3 0.4\n0.5 0.6\n");
  parser.csvFileToWaveform(w, AwgDeviceType::Kaltor);
  parser.setSampleFromString("0.9", w, AwgDeviceType::Kaltor, 2, 1);
  EXPECT_EQ(w->signal.samples[5], 0.9);
  EXPECT_THROW(parser.setSampleFromString("0.9", w, AwgDeviceType::Kaltor, 3, 0), CsvException);
  EXPECT_THROW(parser.setSampleFromString("0.9", w, AwgDeviceType::Kaltor, 0, 2), CsvException);
  EXPECT_THROW(parser.setSampleFromString("0.9", w, AwgDeviceType::Kaltor, UINT64_MAX / 2, 0),
               CsvException);
}

class CsvParserCacheTest : public CsvParserTest {
 protected:
  fs::path cacheDir() const { return folder.path() / "cache"; }
  std::size_t cacheFiles() const {
    std::size_t n = 0;
    for (fs::directory_iterator it(cacheDir()), end; it != end; ++it) {
      n += it->path().extension() == ".wave" ? 1 : 0;
    }
    return n;
  }
};

TEST_F(CsvParserCacheTest, SecondParseOfAnUnchangedFileComesFromTheCache) {
  CsvParser cached(1 << 20, cacheDir());
  auto first = wave("% Time (s)\n0,0.1\n1,0.2\n");
  fs::last_write_time(first->file->fileName, std::time(nullptr) - 100);
  cached.csvFileToWaveform(first, AwgDeviceType::Kaltor);
  EXPECT_EQ(first->file->csvFormat, 1);
  EXPECT_EQ(first->file->hash, util::wave::hash(first->file->fileName));
  EXPECT_EQ(cacheFiles(), 1u);

  auto second = waveOf(first->file->fileName);
  cached.csvFileToWaveform(second, AwgDeviceType::Kaltor);
  EXPECT_EQ(second->file->csvFormat, 0);  // no line was read
  EXPECT_EQ(second->signal, first->signal);
}

// Raw words depend on the core kind's word width; their results are never
// cached, so another kind reads the file again.
TEST_F(CsvParserCacheTest, RawWordFilesAreNotCached) {
  CsvParser cached(1 << 20, cacheDir());
  auto path = folder.writeFile("raw.csv", "16383\n65535\n");
  auto doravi = waveOf(path);
  cached.csvFileToWaveform(doravi, AwgDeviceType::Doravi);
  EXPECT_EQ(cacheFiles(), 0u);
  EXPECT_TRUE(cached.getIndex().empty());

  auto kaltor = waveOf(path);
  cached.csvFileToWaveform(kaltor, AwgDeviceType::Kaltor);
  EXPECT_NE(kaltor->signal.samples, doravi->signal.samples);
  EXPECT_EQ(kaltor->signal.samples[0], 4095 / 32767.0);
}

TEST_F(CsvParserCacheTest, FailedParseStoresNothing) {
  CsvParser cached(1 << 20, cacheDir());
  EXPECT_THROW(cached.csvFileToWaveform(wave("0.1,0.2\n0.3\n0.4,0.5\n"), AwgDeviceType::Kaltor),
               CsvException);
  EXPECT_EQ(cacheFiles(), 0u);
}

}  // namespace

namespace {

// A meter that notes what a read charges, and refuses samples past a count.
class NotingMeter : public WorkMeter {
 public:
  explicit NotingMeter(std::uint64_t mostSamples) : mostSamples(mostSamples) {}
  std::uint64_t samples = 0;
  std::uint64_t fileWork = 0;

 private:
  void addWork(Work kind, std::uint64_t picoseconds) override {
    if (kind == Work::waveFiles) fileWork += picoseconds;
  }
  void expectWork(Work, std::uint64_t) override {}
  void addSamples(std::uint64_t count) override {
    if (samples + count > mostSamples) throw std::runtime_error("too many samples");
    samples += count;
  }
  void expectBytes(Memory, std::uint64_t) override {}
  std::uint64_t mostSamples;
};

}  // namespace

// Every layout charges its samples before they are made, and its lines and
// values as it reads them; a refusal leaves the wave without samples and
// comes out of the loader as it was thrown.
TEST_F(CsvParserTest, ReadsAreChargedBeforeTheirSamplesAreMade) {
  struct Case {
    std::string content;
    std::uint64_t samples;
    std::uint64_t values;
  };
  const Case cases[] = {
      {repeat("0.5\n", 100), 100, 100},
      {repeat("0.5, 0.25\n", 50), 100, 100},
      {"% Time (s); a; b\n" + repeat("0, 0.5\n", 50), 100, 50},
      {"% Time (s); v\n" + repeat("1, 0.5\n", 100), 100, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.substr(0, 20));
    {
      NotingMeter meter(c.samples);
      WorkMeter::Session session(meter);
      auto w = wave(c.content);
      parser.loadWaveform(w, AwgDeviceType::Kaltor);
      EXPECT_EQ(meter.samples, c.samples);
      const std::uint64_t lines = static_cast<std::uint64_t>(std::count(c.content.begin(), c.content.end(), '\n'));
      EXPECT_EQ(meter.fileWork, c.content.size() * workPrices::waveFileByte + lines * workPrices::waveFileLine +
                                    c.values * workPrices::waveFileValue);
    }
    NotingMeter meter(c.samples - 1);
    WorkMeter::Session session(meter);
    auto w = wave(c.content);
    EXPECT_THROW(parser.loadWaveform(w, AwgDeviceType::Kaltor), std::runtime_error);
    EXPECT_TRUE(w->signal.samples.empty());
  }
}
