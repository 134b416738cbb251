#include "DriverFixture.h"

#include "codegen/EvaluationBudget.h"
#include "foundation/Exception.h"
#include "waveforms/CsvParser.h"
#include "waveforms/Signal.h"
#include "foundation/TempFolder.h"
#include "waveforms/WavetableFront.h"

#include <boost/filesystem/operations.hpp>

#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

namespace fs = boost::filesystem;
using test::TempFolder;

// The names the front wavetable holds, in registration order.
std::vector<std::string> waveNames(const AWGCompilerImpl& driver) {
  std::vector<std::string> names;
  for (const auto& wave : driver.getWavetableFront()) names.push_back(wave->name);
  return names;
}

std::string thrownText(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no exception>";
}

class CancelNow : public CancelCallback {
 public:
  bool isCancelled() override { return true; }
};

struct WaveFiles : ::testing::Test {
  AWGCompilerConfig config = driverConfig(AwgDeviceType::MusaroSg);
  TempFolder folder;

  std::string path(const std::string& name) const { return (folder.path() / name).string(); }
  void makeFolder(const std::string& name) const { fs::create_directories(folder.path() / name); }
};

// Extensions are compared exactly; the walk takes regular files and links to
// them, does not enter linked folders, and is sorted, so a name found twice
// resolves to the same file everywhere. A FIFO in the folder is passed by.
TEST_F(WaveFiles, FolderWalk) {
  makeFolder("w/sub");
  makeFolder("elsewhere");
  for (const char* name : {"w/a.csv", "w/b.txt", "w/f.dat", "w/A.CSV", "w/e.wave16", "w/sub/g.csv",
                           "w/sub/a.csv", "elsewhere/x.csv", "elsewhere/target.csv"}) {
    folder.writeFile(name, "0.5\n");
  }
  folder.writeFile("w/c.wave", std::string("\0\0", 2));
  folder.writeFile("w/d.bin", std::string("\0\0", 2));
  fs::create_symlink(path("elsewhere/target.csv"), path("w/link.csv"));
  fs::create_directory_symlink(path("elsewhere"), path("w/linked"));
  ASSERT_EQ(::mkfifo(path("w/fifo.wave").c_str(), 0600), 0);

  AWGCompilerImpl driver(config);
  CapturedStderr err;
  driver.addWaveforms({path("w")});
  EXPECT_EQ(waveNames(driver), (std::vector<std::string>{"a", "b", "c", "d", "link", "a", "g"}));
  EXPECT_EQ(driver.getWavetableFront().getWaveformByName("a")->file->fileName, path("w/a.csv"));
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(driver.getWaveFiles(), (std::vector<std::string>{path("w")}));
}

// Waves in the folder of the wave-file cache are the cache's, not the user's.
TEST_F(WaveFiles, CacheFolderIsLeftOut) {
  makeFolder("w/cache");
  folder.writeFile("w/a.csv", "1\n");
  folder.writeFile("w/cache/b.csv", "1\n");
  config.waveCacheDir = folder.path() / "w" / "." / "cache";
  AWGCompilerImpl driver(config);
  driver.addWaveforms({path("w")});
  EXPECT_EQ(waveNames(driver), (std::vector<std::string>{"a"}));
}

// A missing entry is warned about and skipped; the others load, and the
// entry stays in the request's list of waves.
TEST_F(WaveFiles, MissingEntriesAreWarnedAbout) {
  folder.writeFile("a.csv", "1\n");
  AWGCompilerImpl driver(config);
  CapturedStderr err;
  const std::vector<std::string> entries = {path("missing.csv"), path("a.csv"), path("nofolder"),
                                            std::string("a\0.csv", 6)};
  driver.addWaveforms(entries);
  EXPECT_EQ(waveNames(driver), (std::vector<std::string>{"a"}));
  EXPECT_EQ(err.str(), "Warning: waveform '" + path("missing.csv") + "' does not exist\n" +
                           "Warning: waveform '" + path("nofolder") + "' does not exist\n" +
                           "Warning: waveform '" + entries[3] + "' does not exist\n");
  EXPECT_EQ(driver.getWaveFiles(), entries);
  EXPECT_NO_THROW(driver.compileString("var a;"));
}

// A list may name a folder or a file any number of times: each entry is
// looked up and each folder walked once, and each file registered twice at
// most (the second time marks both waves as not unique, a third would
// change nothing). The list itself is kept as given.
TEST_F(WaveFiles, EntriesNamedAgainAreReadOnce) {
  makeFolder("w");
  folder.writeFile("w/a.csv", "0.5\n");
  folder.writeFile("w/b.csv", "0.5\n");
  const auto listNaming = [this](std::size_t times) {
    std::vector<std::string> entries = {path("w"), path("w/a.csv"), path("w/a.csv")};
    entries.insert(entries.end(), times, path("w"));
    return entries;
  };
  EvaluationBudget budget(EvaluationBudget::standard());
  const WorkMeter::Session metering(budget);
  AWGCompilerImpl twice(config);
  twice.addWaveforms(listNaming(1));
  const std::uint64_t work = budget.workDone();
  EXPECT_GT(work, 0u);

  budget.restart();
  AWGCompilerImpl often(config);
  const std::vector<std::string> entries = listNaming(3000);
  often.addWaveforms(entries);
  EXPECT_EQ(budget.workDone(), work);
  EXPECT_EQ(waveNames(often), (std::vector<std::string>{"a", "b", "a", "b"}));
  EXPECT_TRUE(often.getWavetableFront().getWaveformByName("a")->duplicateName);
  EXPECT_EQ(often.getWaveFiles(), entries);
}

// A folder that cannot be walked is warned about as a file-system error.
TEST_F(WaveFiles, UnreadableFolderIsWarnedAbout) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  makeFolder("locked");
  folder.writeFile("locked/a.csv", "1\n");
  fs::permissions(folder.path() / "locked", fs::perms::no_perms);
  AWGCompilerImpl driver(config);
  CapturedStderr err;
  driver.addWaveforms({path("locked")});
  fs::permissions(folder.path() / "locked", fs::perms::owner_all);
  EXPECT_EQ(err.str(), "Warning: no such file or directory: '" + path("locked") + "'\n");
  EXPECT_TRUE(waveNames(driver).empty());
}

// Raw words: the two low bits are markers, the rest a signed sample; a final
// odd byte is no sample.
TEST_F(WaveFiles, RawWaveSamples) {
  struct Case {
    std::string bytes;
    std::vector<double> samples;
    std::vector<std::uint8_t> markers;
    std::uint8_t markerBits;
  };
  const Case cases[] = {
      {std::string("\x03\x00\xFC\x7F", 4), {0.0, 32764 / 32767.0}, {3, 0}, 3},
      {std::string("\x01\x00\x00\x80\x07", 5), {0.0, -32768 / 32767.0}, {1, 0}, 1},
      {std::string("\x07", 1), {}, {}, 0},
      {"", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    const Signal signal = AWGCompilerImpl::readRawWave(folder.writeFile("r.wave", c.bytes));
    EXPECT_EQ(signal.samples, c.samples) << c.bytes.size();
    EXPECT_EQ(signal.markers, c.markers);
    EXPECT_EQ(signal.markerBits, MarkerBitsPerChannel{c.markerBits});
    EXPECT_EQ(signal.channels, 1);
    EXPECT_EQ(signal.length, c.samples.size());
  }

  AWGCompilerImpl driver(config);
  folder.writeFile("r.bin", std::string("\x03\x00\xFC\x7F", 4));
  driver.addWaveforms({path("r.bin")});
  const auto wave = driver.getWavetableFront().getWaveformByName("r");
  ASSERT_TRUE(wave);
  EXPECT_EQ(wave->type, Waveform::File::Type::RAW);
  EXPECT_EQ(wave->signal.length, 2u);
}

// A raw wave is registered by its length; its file is read when the
// program first uses it. The image is the one of a wave read at
// registration, a file the program does not use is never read, and one cut
// short before its use fails the compilation with the file's name.
TEST_F(WaveFiles, RawWaveReadOnFirstUse) {
  std::string words;
  for (int i = 0; i < 64; ++i) words += std::string{static_cast<char>(i * 4 + i % 4), static_cast<char>(i)};
  folder.writeFile("r.wave", words);
  folder.writeFile("unused.bin", words);
  const std::string program = "playWave(\"r\");";
  auto imageOf = [&](bool readFirst) {
    AWGCompilerImpl driver(config);
    driver.addWaveforms({path("r.wave"), path("unused.bin")});
    const auto wave = driver.getWavetableFront().getWaveformByName("r");
    EXPECT_EQ(wave->signal.length, 64u);
    EXPECT_TRUE(wave->signal.samples.empty());
    if (readFirst) CsvParser(0, "").loadWaveform(wave, config.deviceType);
    driver.compileString(program);
    EXPECT_EQ(wave->signal, AWGCompilerImpl::readRawWave(path("r.wave")));
    std::ostringstream image;
    driver.writeToStream(image, "out");
    return image.str();
  };
  EXPECT_EQ(imageOf(false), imageOf(true));

  AWGCompilerImpl driver(config);
  driver.addWaveforms({path("r.wave"), path("unused.bin")});
  fs::remove(folder.path() / "unused.bin");
  ASSERT_EQ(::truncate(path("r.wave").c_str(), 100), 0);
  EXPECT_THROW(driver.compileString(program), VXAWGCompilerException);
  EXPECT_NE(driver.getCompileReport().find("Could not read wave file '" + path("r.wave") + "'"), std::string::npos)
      << driver.getCompileReport();
}

// A raw file is opened without waiting and must be a regular file; one
// beyond the sample budget is refused by its size before anything is read.
TEST_F(WaveFiles, RawWaveFilesThatCannotBeRead) {
  ASSERT_EQ(::mkfifo(path("fifo.wave").c_str(), 0600), 0);
  AWGCompilerImpl driver(config);
  EXPECT_EQ(thrownText([&] { driver.addWaveforms({path("fifo.wave")}); }),
            "waveform '" + path("fifo.wave") + "' does not exist");

  const std::string huge = folder.writeFile("huge.wave", "");
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(2 * Signal::maxSamples + 2)), 0);
  EXPECT_EQ(thrownText([&] { driver.addWaveforms({huge}); }),
            "wave file '" + huge + "' is too large: it holds " + std::to_string(Signal::maxSamples + 1) +
                " samples, at most " + std::to_string(Signal::maxSamples) + " are allowed");

  // The failing entry ends the call: the files after it are not loaded.
  folder.writeFile("later.csv", "1\n");
  EXPECT_THROW(driver.addWaveforms({huge, path("later.csv")}), VXAWGCompilerException);
  EXPECT_TRUE(waveNames(driver).empty());
}

TEST_F(WaveFiles, CancelledRequestLoadsNothing) {
  folder.writeFile("a.csv", "1\n");
  AWGCompilerImpl driver(config);
  auto cancel = std::make_shared<CancelNow>();
  driver.setCancelCallback(cancel);
  driver.addWaveforms({path("a.csv")});
  EXPECT_TRUE(waveNames(driver).empty());
  EXPECT_EQ(driver.getWaveFiles().size(), 1u);
}

}  // namespace
}  // namespace vexor::testing
