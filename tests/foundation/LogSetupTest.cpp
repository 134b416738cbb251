/*
 * Tests initLogs and closeLogs end to end. Console lines written to std::clog must match a fixed
 * layout of time, thread, line id, severity and message, optionally wrapped in colour codes. File
 * logging must write size-rotated files into the chosen folder. The fixture captures clog, cout
 * and cerr for each test, and TearDown closes the logs and resets every level to status, so each
 * test starts with logging off. parse splits one plain line into its groups.
 */
#include "foundation/LogSetup.h"

#include "foundation/LogFolder.h"
#include "foundation/LogRecord.h"
#include "foundation/Logger.h"
#include "foundation/StreamCapture.h"
#include "foundation/TempFolder.h"

#include <boost/regex.hpp>

#include <gtest/gtest.h>

#include <iostream>
#include <thread>
#include <vector>

using namespace vexor::logging;
using detail::LogRecord;
using vexor::test::StreamCapture;
using vexor::test::TempFolder;
namespace fs = boost::filesystem;

namespace {

// Captures the standard streams while logging is set up, and closes logging
// and restores the levels at the end.
class LogSetupTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so a failing test does not leave its sinks
  // attached for the next one.
  void TearDown() override {
    closeLogs();
    setLogLevel(Severity::status);
  }

  std::vector<std::string> consoleLines() const { return split(console_.text()); }

  static std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The parts of a plain line: thread id, thread name column, line id,
  // severity, message.
  static boost::smatch parse(const std::string& line) {
    // The groups are: 1, the thread id as 0x plus 16 hex digits; 2, a thread-name column of at
    // least 15 characters; 3, the decimal line id; 4, the lower-case severity name; 5, the rest as
    // the message. The time uses a colon after the hours, then dots before the seconds and the
    // microseconds.
    static const boost::regex format(
        R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}\.\d{2}\.\d{6} \[(0x[0-9a-f]{16})/(.{15,})\] \[(\d+)\] \[([a-z]*)\] (.*))");
    boost::smatch match;
    EXPECT_TRUE(boost::regex_match(line, match, format)) << line;
    return match;
  }

  // As members, the captures start before and end after each test body, so they cover both the
  // output of initLogs and that of closeLogs.
  StreamCapture console_{std::clog};
  StreamCapture out_{std::cout};
  StreamCapture errors_{std::cerr};
};

std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> files(fs::directory_iterator(dir), fs::directory_iterator{});
  // Sorted so the _00000 rotated file comes before _00001.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TEST_F(LogSetupTest, ConsoleLinesHaveTheFixedFormat) {
  const size_t registrations = detail::closeLogsExitRegistrations();
  // The third argument false keeps file logging off, and the fourth false gives plain, uncoloured
  // lines.
  ASSERT_TRUE(initLogs("ConsoleApp", "", false, false));
  EXPECT_TRUE(isEnabled());
  LogRecord(Severity::status) << "first";
  LogRecord(Severity::info) << "below the level";
  LogRecord(Severity::warning) << "second " << 2;
  closeLogs();
  EXPECT_FALSE(isEnabled());
  EXPECT_FALSE(LogRecord(Severity::fatal).isOpen());
  EXPECT_EQ(detail::closeLogsExitRegistrations(), registrations);  // only the file road registers

  const auto lines = consoleLines();
  ASSERT_EQ(lines.size(), 2u) << console_.text();
  const auto first = parse(lines[0]);
  const auto second = parse(lines[1]);
  // The main thread's name is padded with spaces to fill the 15-character column.
  EXPECT_EQ(first[2], "main           ");
  EXPECT_EQ(first[4], "status");
  EXPECT_EQ(first[5], "first");
  EXPECT_EQ(second[1], first[1]);
  EXPECT_EQ(second[4], "warning");
  EXPECT_EQ(second[5], "second 2");
  // The dropped info record still took a line id (the statistics sink saw it).
  EXPECT_EQ(std::stoul(second[3]), std::stoul(first[3]) + 2);
}

TEST_F(LogSetupTest, ColouredLinesEndWithTheResetCode) {
  ASSERT_TRUE(initLogs("ColourApp", "", false, true));
  LogRecord(Severity::status) << "plain";
  LogRecord(Severity::warning) << "yellow";
  LogRecord(Severity::error) << "red";
  LogRecord(Severity::fatal) << "red too";
  closeLogs();
  // Status lines carry no prefix, while warning and error or fatal lines each start with their own
  // code; every line, the plain one included, ends with the reset code.
  const std::pair<const char*, const char*> expected[] = {
      {"", "plain"}, {"\x1b[33m", "yellow"}, {"\x1b[31m", "red"}, {"\x1b[31m", "red too"}};
  const auto lines = consoleLines();
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string code = expected[i].first;
    const std::string reset = "\x1b[0m";
    ASSERT_EQ(lines[i].substr(0, code.size()), code);
    ASSERT_GE(lines[i].size(), code.size() + reset.size());
    EXPECT_EQ(lines[i].substr(lines[i].size() - reset.size()), reset);
    // Once the prefix and the reset are stripped, what remains must match the plain format.
    const auto plain = lines[i].substr(code.size(), lines[i].size() - code.size() - reset.size());
    EXPECT_EQ(parse(plain)[5], expected[i].second);
  }
}

TEST_F(LogSetupTest, ThreadNamesArePaddedCutAndKept) {
  ASSERT_TRUE(initLogs("ThreadApp", "", false, false));
  // A thread that was never named shows as unnamed_thread, padded to 15 characters.
  std::thread([] { LogRecord(Severity::status) << "anonymous"; }).join();
  std::thread([] {
    // The 20-character name is cut to its first 15 characters, and the later rename is not shown,
    // so the first name given to a thread is the one kept.
    setThreadName("a-twenty-char-thread");
    setThreadName("renamed");
    LogRecord(Severity::status) << "named";
  }).join();
  closeLogs();
  const auto lines = consoleLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(parse(lines[0])[2], "unnamed_thread ");
  EXPECT_EQ(parse(lines[1])[2], "a-twenty-char-t");
}

TEST_F(LogSetupTest, TheConsoleFollowsItsLevelFromTheNextRecord) {
  ASSERT_TRUE(initLogs("LevelApp", "", false, false));
  // The console level is read per record, so the change applies from the very next record.
  setLogLevelConsole(Severity::error);
  LogRecord(Severity::warning) << "dropped";
  LogRecord(Severity::error) << "kept";
  setLogLevelConsole(Severity::trace);
  LogRecord(Severity::trace) << "now kept";
  closeLogs();
  const auto lines = consoleLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(parse(lines[0])[5], "kept");
  EXPECT_EQ(parse(lines[1])[5], "now kept");
}

TEST_F(LogSetupTest, FileLoggingWritesRotatingFilesInTheFolder) {
  TempFolder temp;
  // With a folder given and file logging on, initLogs reports the folder on stdout and remembers
  // both the app name and the path.
  ASSERT_TRUE(initLogs("FileApp", temp.path().string(), true, false));
  EXPECT_EQ(out_.text(), "Will log to directory '" + temp.path().string() + "'\n");
  EXPECT_EQ(detail::lastAppName(), "FileApp");
  EXPECT_EQ(detail::lastLogPath(), temp.path().string());
  EXPECT_EQ(getLogPathApplication(), temp.path().string());

  LogRecord(Severity::status) << "to the file";
  const std::string big(100000, 'x');
  // The first file holds eleven lines, the short one plus ten big ones, just over 1000000 bytes.
  // The eleventh big record would pass 1 MiB, so it starts file _00001.
  for (int i = 0; i < 11; ++i) LogRecord(Severity::status) << big;
  closeLogs();

  const auto files = filesIn(temp.path());
  ASSERT_EQ(files.size(), 2u);
  const boost::regex name(R"(FileApp_\d{8}_0000([01])\.log)");
  boost::smatch match;
  const std::string firstName = files[0].filename().string();
  const std::string secondName = files[1].filename().string();
  ASSERT_TRUE(boost::regex_match(firstName, match, name)) << firstName;
  EXPECT_EQ(match[1], "0");
  ASSERT_TRUE(boost::regex_match(secondName, match, name)) << secondName;
  EXPECT_EQ(match[1], "1");
  EXPECT_LT(fs::file_size(files[0]), 1048576u);  // rotated before a record would reach 1 MiB
  EXPECT_GT(fs::file_size(files[0]), 1000000u);
  const auto firstLines = split(TempFolder::read(files[0]));
  ASSERT_EQ(firstLines.size(), 11u);
  EXPECT_EQ(parse(firstLines[0])[5], "to the file");
  EXPECT_EQ(split(TempFolder::read(files[1])).size(), 1u);
}

// However often file logging starts, closeLogs is registered for the exit once.
TEST_F(LogSetupTest, CloseAtExitIsRegisteredOnce) {
  TempFolder temp;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(initLogs("ExitApp", temp.path().string(), true, false));
    closeLogs();
  }
  EXPECT_EQ(detail::closeLogsExitRegistrations(), 1u);
}

TEST_F(LogSetupTest, AnUnusableFolderLeavesTheConsoleOn) {
  // /proc cannot take the log folder, so a warning appears on stderr and no "Will log" line on
  // stdout, yet console logging still starts.
  ASSERT_TRUE(initLogs("ProcApp", "/proc", true, false));
  EXPECT_TRUE(isEnabled());
  EXPECT_EQ(errors_.text(),
            "Warning: Could not access directory '\"/proc\"'. Will not be able to create the log file.\n");
  EXPECT_EQ(out_.text(), "");
  LogRecord(Severity::status) << "console only";
  closeLogs();
  EXPECT_EQ(consoleLines().size(), 1u);
}

TEST_F(LogSetupTest, ANewLogFolderTakesEffectAtOnceWhileLogging) {
  TempFolder first;
  TempFolder second;
  setLogPathApplication(first.path().string());  // off: only remembered
  EXPECT_EQ(getLogPathApplication(), first.path().string());
  EXPECT_FALSE(isEnabled());

  // With only a name given, initLogs logs to a file in the remembered folder.
  ASSERT_TRUE(initLogs("MoveApp"));
  LogRecord(Severity::status) << "in the first";
  // While logging, a new path switches the file output at once, so each folder ends up with one
  // file containing its own record.
  setLogPathApplication(second.path().string());
  EXPECT_TRUE(isEnabled());
  LogRecord(Severity::status) << "in the second";
  closeLogs();

  ASSERT_EQ(filesIn(first.path()).size(), 1u);
  ASSERT_EQ(filesIn(second.path()).size(), 1u);
  EXPECT_NE(TempFolder::read(filesIn(first.path())[0]).find("in the first"), std::string::npos);
  EXPECT_NE(TempFolder::read(filesIn(second.path())[0]).find("in the second"), std::string::npos);
  EXPECT_EQ(detail::lastLogPath(), second.path().string());
}
