#include "foundation/LogFolder.h"

#include "foundation/DirectoryUtils.h"
#include "foundation/Logger.h"
#include "foundation/StreamCapture.h"
#include "foundation/TempFolder.h"

#include <boost/algorithm/string/replace.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>

using namespace vexor::logging;
using vexor::quotedPath;
using vexor::test::StreamCapture;
using vexor::test::TempFolder;
namespace fs = boost::filesystem;

namespace {

// Sets (or, given no value, unsets) USER for one scope.
class UserVariable {
 public:
  explicit UserVariable(std::optional<std::string> value) {
    if (const char* old = std::getenv("USER")) previous_ = old;
    set(value);
  }
  ~UserVariable() { set(previous_); }

 private:
  static void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv("USER", value->c_str(), 1);
    } else {
      ::unsetenv("USER");
    }
  }
  std::optional<std::string> previous_;
};

// An application name no other run uses, so its default folders below /tmp
// are this test's own; they are removed again at the end.
class UniqueApp {
 public:
  UniqueApp() : name_(fs::unique_path("KadlLogTest%%%%%%%%").string()) {}
  ~UniqueApp() {
    for (const auto& entry : fs::directory_iterator("/tmp")) {
      if (entry.path().filename().string().rfind(name_, 0) == 0) fs::remove_all(entry.path());
    }
  }
  const std::string& name() const { return name_; }
  fs::path defaultFolder(const std::string& suffix) const { return fs::path("/tmp") / (name_ + suffix); }

 private:
  std::string name_;
};

mode_t modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

void setTime(const fs::path& file, std::time_t time) { fs::last_write_time(file, time); }

std::string createWarning(const fs::path& dir) {
  return "Warning: Could not create directory '" + quotedPath(dir) + "'. Will try to log into the local directory.\n";
}

}  // namespace

TEST(LogFolderTest, TheDefaultFolderIsNamedAfterAppAndUser) {
  UniqueApp app;
  const std::pair<std::optional<std::string>, std::string> rows[] = {
      {"alice", "Log_alice"}, {std::nullopt, "Log"}, {"", "Log_"},
      {"a/b", "Log"},         {".", "Log"},          {"..", "Log"},  // would name another folder: unset
  };
  for (const auto& [user, suffix] : rows) {
    UserVariable variable(user);
    const fs::path dir = detail::identifyLogDirectory(app.name(), "");
    EXPECT_EQ(dir, app.defaultFolder(suffix)) << user.value_or("(unset)");
    EXPECT_EQ(getLogPathApplication(), dir.string());
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(modeOf(dir) & 077, 0u) << "readable by others: " << dir;
    EXPECT_TRUE(fs::is_empty(dir));  // the probe file is gone
    EXPECT_EQ(detail::identifyLogDirectory(app.name(), ""), dir);  // an existing private folder is fine
  }
}

TEST(LogFolderTest, AGivenFolderIsUsedUnchanged) {
  TempFolder temp;
  const fs::path dir = temp / "a" / "b";
  EXPECT_EQ(detail::identifyLogDirectory("App", dir.string()), dir);
  EXPECT_EQ(getLogPathApplication(), dir.string());
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_TRUE(fs::is_empty(dir));

  StreamCapture errors(std::cerr);
  EXPECT_TRUE(detail::identifyLogDirectory("App", "/proc").empty());
  EXPECT_EQ(errors.text(), "Warning: Could not access directory '\"/proc\"'. Will not be able to create the log file.\n");
}

// The default name below /tmp is predictable: what someone else may have put
// there (a link, a folder others can write, a file, another user's folder)
// is not used; the local fallback is.
TEST(LogFolderTest, AnUnsafeDefaultFolderFallsBackToTheLocalOne) {
  TempFolder temp;
  TempFolder elsewhere;
  UserVariable variable("bob");
  enum class Prepared { Link, OpenDirectory, File, ForeignDirectory };
  for (const auto prepared : {Prepared::Link, Prepared::OpenDirectory, Prepared::File, Prepared::ForeignDirectory}) {
    UniqueApp app;
    const fs::path dir = app.defaultFolder("Log_bob");
    switch (prepared) {
      case Prepared::Link: fs::create_directory_symlink(elsewhere.path(), dir); break;
      case Prepared::OpenDirectory:
        fs::create_directory(dir);
        fs::permissions(dir, fs::all_all);
        break;
      case Prepared::File: TempFolder::write(dir, ""); break;
      case Prepared::ForeignDirectory:
        if (::geteuid() != 0) continue;  // only root can give a folder away
        fs::create_directory(dir);
        fs::permissions(dir, fs::owner_all);
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
        break;
    }
    StreamCapture errors(std::cerr);
    EXPECT_EQ(detail::identifyLogDirectory(app.name(), "", temp.path()), temp / (app.name() + "Log"));
    EXPECT_EQ(errors.text(), createWarning(dir));
    EXPECT_EQ(getLogPathApplication(), dir.string());  // the first choice is remembered
    EXPECT_EQ(modeOf(temp / (app.name() + "Log")) & 077, 0u);
  }
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST(LogFolderTest, AnUnusableFallbackGivesNoFolder) {
  TempFolder temp;
  TempFolder elsewhere;
  UniqueApp app;
  UserVariable variable("carol");
  const fs::path dir = app.defaultFolder("Log_carol");
  TempFolder::write(dir, "");  // the default cannot be created
  fs::create_directory_symlink(elsewhere.path(), temp / (app.name() + "Log"));

  const fs::path fallbacks[] = {temp.path(), temp / "missing"};
  for (const auto& base : fallbacks) {
    StreamCapture errors(std::cerr);
    EXPECT_TRUE(detail::identifyLogDirectory(app.name(), "", base).empty());
    EXPECT_EQ(errors.text(), createWarning(dir) + "Warning: Could not get create directory '" +
                                 quotedPath(base / (app.name() + "Log")) +
                                 "'. Will not be able to create the log file.\n");
  }
}

TEST(LogFolderTest, RotatedLogFileNames) {
  const std::pair<const char*, bool> rows[] = {
      {"App_20240412_00000.log", true},   {"App_20240412_123456.log", true}, {"App_20240412_0000.log", false},
      {"App_2024041_00000.log", false},   {"app_20240412_00000.log", false}, {"AppX_20240412_00000.log", false},
      {"App_20240412_00000.txt", false},  {"App_x0240412_00000.log", false}, {"App_20240412-00000.log", false},
      {"App_20240412_00000.log.1", false}, {"App_", false},
  };
  for (const auto& [name, rotated] : rows) EXPECT_EQ(detail::isRotatedLogFileName(name, "App"), rotated) << name;
}

// Of 600 log files the 88 oldest go. Only the application's rotated log
// files count and can go: not other files of similar names, not folders and
// not links, even when they are older than all logs.
TEST(LogFolderTest, TheLimitDeletesOnlyTheOldestRotatedLogs) {
  TempFolder temp;
  TempFolder elsewhere;
  const std::time_t base = 1700000000;
  for (int i = 0; i < 600; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "WebServer_20240101_%05d.log", i);
    TempFolder::write(temp / name, "log");
    setTime(temp / name, base + i);
  }
  TempFolder::write(elsewhere / "precious", "keep");
  const char* keep[] = {"webserver_20240101_99990.log", "WebServerX", "WebServer_notes.txt"};
  for (const char* name : keep) {
    TempFolder::write(temp / name, "");
    setTime(temp / name, base - 1000);
  }
  fs::create_directory(temp / "WebServer_20240101_99991.log");
  fs::create_symlink(elsewhere / "precious", temp / "WebServer_20240101_99992.log");
  setTime(elsewhere / "precious", base - 1000);

  detail::enforceMaxLogFilesLimit("WebServer", temp.path());

  for (int i = 0; i < 600; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "WebServer_20240101_%05d.log", i);
    EXPECT_EQ(fs::exists(temp / name), i >= 88) << name;
  }
  for (const char* name : keep) EXPECT_TRUE(fs::exists(temp / name)) << name;
  EXPECT_TRUE(fs::is_directory(temp / "WebServer_20240101_99991.log"));
  EXPECT_TRUE(fs::is_symlink(temp / "WebServer_20240101_99992.log"));
  EXPECT_EQ(TempFolder::read(elsewhere / "precious"), "keep");

  detail::enforceMaxLogFilesLimit("WebServer", temp.path());  // exactly 512: nothing more goes
  EXPECT_TRUE(fs::exists(temp / "WebServer_20240101_00088.log"));
}

namespace {

// A folder of log files for the history, as the last file-logging start of
// the application "Hist" left it.
class LogHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { detail::rememberFileLoggingStart("Hist", temp_.path().string()); }
  void TearDown() override { detail::rememberFileLoggingStart("", ""); }

  // Adds a log file; files added later are newer.
  void add(const std::string& name, const std::string& content) {
    TempFolder::write(temp_ / name, content);
    setTime(temp_ / name, 1700000000 + 10 * static_cast<std::time_t>(files_.size()));
    files_.push_back(content);
  }

  std::string header() const {
    return "(All log files for Hist can be found here: " + temp_.path().string() + ")\r\n\r\n";
  }

  static std::string lines(char tag, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "%c-line-%02d\n", tag, i);
      text += line;
    }
    return text;
  }

  // The history as reading every chosen file whole gives it.
  std::string readingWholeFiles(uint64_t maximum) const {
    std::vector<std::string> chosen;
    uint64_t total = 0;
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
      chosen.insert(chosen.begin(), *it);
      if (chosen.size() == 5) break;
      total += it->size();
      if (total > maximum) break;
    }
    std::string body;
    for (const auto& text : chosen) body += boost::algorithm::replace_all_copy(text, "\n", "\r\n");
    const uint64_t room = std::max<uint64_t>(maximum, header().size()) - header().size();
    if (body.size() > room) {
      body.erase(0, body.size() - room);
      const size_t lineEnd = body.find("\r\n");
      if (lineEnd != std::string::npos) body.erase(0, lineEnd + 2);
    }
    return header() + body;
  }

  TempFolder temp_;
  std::vector<std::string> files_;
};

}  // namespace

TEST_F(LogHistoryTest, AnEmptyFolderGivesTheHeaderAlone) {
  EXPECT_EQ(getLogHistory(100000), header());
  EXPECT_EQ(getLogHistory(0), header());
}

TEST_F(LogHistoryTest, ReadsAtMostTheFiveNewestFiles) {
  for (int i = 0; i < 8; ++i) add("Hist_" + std::to_string(i) + ".log", "file " + std::to_string(i) + "\n");
  EXPECT_EQ(getLogHistory(100000), header() + "file 3\r\nfile 4\r\nfile 5\r\nfile 6\r\nfile 7\r\n");
}

TEST_F(LogHistoryTest, ACutKeepsTheNewestWholeLines) {
  add("Hist_a.log", lines('a', 60));  // 600 bytes each
  add("hist_b.log", lines('b', 60));  // the name is compared without letter case
  const uint64_t room = 1000 - header().size();
  const size_t kept = (room - 1) / 11;  // whole lines of 11 characters after the cut
  std::string expected;
  for (size_t i = 120 - kept; i < 120; ++i) {
    expected += lines(i < 60 ? 'a' : 'b', 60).substr((i % 60) * 10, 9) + "\r\n";
  }
  const std::string history = getLogHistory(1000);
  EXPECT_EQ(history, header() + expected);
  EXPECT_LE(history.size(), 1000u);
}

TEST_F(LogHistoryTest, LineEndsBecomeCrLf) {
  add("Hist_1.log", "a\r\nb\n");
  EXPECT_EQ(getLogHistory(100000), header() + "a\r\r\nb\r\n");
}

// A link in the folder is not the application's log: it is not read, whatever
// it points to, and other entries are skipped too.
TEST_F(LogHistoryTest, LinksAndOtherEntriesAreSkipped) {
  TempFolder elsewhere;
  TempFolder::write(elsewhere / "secret", "secret\n");
  add("Hist_1.log", "log\n");
  fs::create_symlink(elsewhere / "secret", temp_ / "Hist_link.log");
  fs::create_directory(temp_ / "Hist_dir.log");
  ASSERT_EQ(::mkfifo((temp_ / "Hist_fifo.log").c_str(), 0600), 0);
  TempFolder::write(temp_ / "Other.log", "other\n");
  EXPECT_EQ(getLogHistory(100000), header() + "log\r\n");
}

// Only the tail that the text can keep is read; the text is the same as
// when every chosen file is read whole.
TEST_F(LogHistoryTest, ReadingTailsGivesTheSameTextAsReadingWholeFiles) {
  add("Hist_1.log", lines('a', 30));
  add("Hist_2.log", std::string(500, 'x'));  // no line end at all
  add("Hist_3.log", lines('c', 50));
  add("Hist_4.log", "");
  add("Hist_5.log", lines('e', 70) + "tail without line end");
  const uint64_t maxima[] = {0,   10,  header().size(), header().size() + 1, header().size() + 5, 300, 700,
                             800, 1000, 1500, 2000, 5000, UINT64_MAX};
  for (const uint64_t maximum : maxima) {
    EXPECT_EQ(getLogHistory(maximum), readingWholeFiles(maximum)) << maximum;
  }
}

TEST_F(LogHistoryTest, NoLineStartAfterTheCutKeepsTheCutText) {
  add("Hist_1.log", std::string(300, 'x'));
  const std::string history = getLogHistory(header().size() + 20);
  EXPECT_EQ(history, header() + std::string(20, 'x'));
}
