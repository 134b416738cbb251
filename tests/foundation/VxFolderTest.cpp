/*
 * Tests how VxFolder derives its folders: the user folder comes from HOME, or from the password
 * database when HOME is unset, and an exception follows when neither gives one. Paths are built
 * from a base, the maker and suite folders, the application name and a subfolder. The installation
 * folder lies two levels above the running executable. Further tests cover session save directory
 * names and the instrument check. HomeVariable changes HOME for one scope, so each case starts
 * from a known environment and the process gets its old value back.
 */
#include "foundation/VxFolder.h"

#include "foundation/Exception.h"

#include <boost/filesystem/operations.hpp>
#include <boost/regex.hpp>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

using vexor::VxFolder;
namespace fs = boost::filesystem;

namespace {

// The message the forked child must write to stderr; the death test escapes its periods before
// using it as a regular expression, so they only match a literal dot.
const std::string noUserDirectory =
    "Could not identify the user directory. Explicit definition of the paths is needed.";

// Sets (or, given no value, unsets) HOME for one test and restores it afterwards.
class HomeVariable {
 public:
  explicit HomeVariable(std::optional<std::string> value) {
    // Saved before HOME is changed so the destructor can restore it; if HOME was unset, previous_
    // stays empty and the destructor unsets it again.
    if (const char* old = std::getenv("HOME")) previous_ = old;
    if (value) {
      ::setenv("HOME", value->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  ~HomeVariable() {
    if (previous_) {
      ::setenv("HOME", previous_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

 private:
  // Empty when HOME was unset at construction, which is different from HOME being set to an empty
  // string.
  std::optional<std::string> previous_;
};

// The wave folder the compiler driver derives from the data base.
fs::path defaultWaveFolder() {
  const VxFolder folder("WebServer");
  // An empty subfolder leaves only the application folder, so HOME "/home/u" gives
  // "/home/u/Vexor/Tessora/WebServer/awg/waves".
  return folder.folderPath(folder.vxFolder(VxFolder::Data), "") / "awg" / "waves";
}

}  // namespace

TEST(VxFolderTest, HomeGivesTheDefaultWaveFolder) {
  struct Row {
    const char* home;
    const char* waveFolder;
  };
  // A trailing slash on HOME gives the same path as none, an empty HOME gives a relative path, and
  // "/" gives a path directly under the root.
  const Row rows[] = {
      {"/home/u", "/home/u/Vexor/Tessora/WebServer/awg/waves"},
      {"/home/u/", "/home/u/Vexor/Tessora/WebServer/awg/waves"},
      {"", "Vexor/Tessora/WebServer/awg/waves"},
      {"/", "/Vexor/Tessora/WebServer/awg/waves"},
  };
  for (const auto& row : rows) {
    // Scoped to one iteration, so HOME is restored before the next row sets it.
    HomeVariable home(row.home);
    const VxFolder folder("WebServer");
    // vxFolder returns HOME exactly as set, trailing slash and empty string included; only
    // folderPath normalises it.
    EXPECT_EQ(folder.vxFolder(VxFolder::Data), row.home);
    EXPECT_EQ(folder.vxFolder(VxFolder::Settings), row.home);
    EXPECT_EQ(defaultWaveFolder().string(), row.waveFolder) << row.home;
  }
}

TEST(VxFolderTest, FolderPathJoinsElements) {
  struct Row {
    const char* base;
    const char* subFolder;
    const char* expected;
  };
  const Row rows[] = {
      {"/data", "", "/data/Tessora/App"},
      {"/settings", "x", "/settings/Tessora/App/x"},
      {"/data/", "", "/data/Vexor/Tessora/App"},  // only the exact instrument bases drop the maker folder
      {"/home/u", "/sub", "/home/u/Vexor/Tessora/App/sub"},  // a rooted element is appended, not substituted
      {"/home/u", "a/b", "/home/u/Vexor/Tessora/App/a/b"},
  };
  const VxFolder folder("App");
  for (const auto& row : rows) EXPECT_EQ(folder.folderPath(row.base, row.subFolder).string(), row.expected);
  // An empty application name adds no folder of its own after the suite folder.
  EXPECT_EQ(VxFolder("").folderPath("/b", "").string(), "/b/Vexor/Tessora");
}

TEST(VxFolderTest, WithoutHomeTheUserDatabaseIsAsked) {
  HomeVariable home(std::nullopt);
  // The expected folder is the password database entry of the real user id, the source VxFolder
  // falls back to without HOME.
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(VxFolder("WebServer").vxFolder(VxFolder::Data), entry->pw_dir);
}

// A forked child without HOME switches to a user id the database does not know.
TEST(VxFolderTest, WithoutHomeOrUserEntryTheFolderCannotBeIdentified) {
  // Only root can switch to a user id that has no entry in the database.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to take an unmapped user id";
  // The search starts at an arbitrary id and moves up until getpwuid finds no entry.
  uid_t unmapped = 54321;
  while (::getpwuid(unmapped) != nullptr) ++unmapped;
  // The block runs in a forked child, so unsetting HOME and changing the user id leave the test
  // process as it was.
  EXPECT_EXIT(
      {
        ::unsetenv("HOME");
        if (::setuid(unmapped) != 0) std::_Exit(3);
        try {
          VxFolder("WebServer").vxFolder(VxFolder::Data);
        } catch (const vexor::Exception& e) {
          std::fputs(e.what(), stderr);
          // Exit code 0 only when the expected exception carries the expected code; 2 means the
          // code was different, 1 means nothing was thrown, and 3 means setuid failed.
          std::_Exit(e.code().value() == 0x8000 ? 0 : 2);
        }
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), boost::regex_replace(noUserDirectory, boost::regex("\\."), "\\\\."));
}

TEST(VxFolderTest, UnknownDirectoryTypeIsRefused) {
  try {
    // The cast reaches a value outside the enumerators, which the switch on the type must refuse.
    VxFolder("App").vxFolder(static_cast<VxFolder::DirectoryType>(3));
    FAIL() << "no exception";
  } catch (const vexor::Exception& e) {
    EXPECT_STREQ(e.what(), "Unknown directory type.");
    EXPECT_EQ(e.code().value(), 0x8000);
  }
  // A negative value is refused as well, not only one past the end.
  EXPECT_THROW(VxFolder("App").vxFolder(static_cast<VxFolder::DirectoryType>(-1)), vexor::Exception);
}

TEST(VxFolderTest, InstallationIsTwoLevelsAboveTheExecutable) {
  HomeVariable home("/home/u");
  // On Linux this link points to the running test binary; the expected installation folder is its
  // grandparent directory.
  const fs::path executable = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(VxFolder("App").vxFolder(VxFolder::Installation), executable.parent_path().parent_path().string());
}

TEST(VxFolderTest, SessionSaveDirectoryNames) {
  // A number under ten is padded to two digits, longer numbers are kept as they are, and an empty
  // name leaves only the underscore.
  const std::pair<const char*, const char*> rows[] = {{"5", "_05"}, {"12", "_12"}, {"123", "_123"}, {"", "_"}};
  for (auto [name, tail] : rows) {
    const std::string result = VxFolder::sessionSaveDirectoryName(name);
    EXPECT_TRUE(boost::regex_match(result, boost::regex("session_[0-9]{8}_[0-9]{6}" + std::string(tail)))) << result;
  }
}

TEST(VxFolderTest, NeverRunsOnAnInstrument) {
  // All three forms, the default, the root path and a path to a manifest, report that this is not
  // an instrument.
  EXPECT_FALSE(vexor::runningOnRenaDevice());
  EXPECT_FALSE(vexor::runningOnRenaDevice("/"));
  EXPECT_FALSE(vexor::runningOnRenaDevice("/opt/vx/Tessora/manifest.json"));
}
