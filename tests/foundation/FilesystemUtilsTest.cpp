/*
 * Tests the filesystem helpers against real files in a TempFolder. isMountPoint and
 * hasMediaDevNode are checked on paths that exist and paths that do not. browseTo finds the
 * nearest existing folder and hands it as an absolute path to an opener callback, whose result
 * becomes its own. readWholeFile accepts only regular files, enforces a size limit, can refuse
 * symbolic links, and can report the file's modification time; loadError captures its failures.
 */
#include "foundation/FilesystemUtils.h"

#include "foundation/Exception.h"
#include "foundation/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

using namespace vexor::utils::filesystem;
using vexor::Exception;
using vexor::RegularFile;
using vexor::test::TempFolder;
namespace fs = boost::filesystem;

namespace {

// An opener that remembers the folder it was asked to show.
struct RecordingOpener {
  // The result lives behind a pointer, so the const call operator can record it and copies of the
  // opener share one record.
  std::optional<std::string>* shown;
  // What the opener reports; false stands for an opener that could not start.
  bool started = true;
  bool operator()(const std::string& folder) const {
    *shown = folder;
    return started;
  }
};

// Expects readWholeFile to throw, checks the code (0x8000 unless given), and returns what(). It
// returns "no exception" so that a successful read still fails the comparison.
std::string loadError(const std::string& name, const WholeFileOptions& options = {},
                      int code = 0x8000) {
  try {
    readWholeFile(name, options);
  } catch (const Exception& e) {
    EXPECT_EQ(e.code().value(), code) << name;
    return e.what();
  }
  return "no exception";
}

}  // namespace

TEST(FilesystemUtilsTest, MountPoints) {
  TempFolder temp;
  TempFolder::write(temp / "file", "x");
  // The root is a mount point. The temp folder, a file in it and a missing path are not.
  EXPECT_TRUE(isMountPoint("/"));
  EXPECT_FALSE(isMountPoint(temp.path().string()));
  EXPECT_FALSE(isMountPoint((temp / "file").string()));
  EXPECT_FALSE(isMountPoint((temp / "missing").string()));
}

TEST(FilesystemUtilsTest, MediaDevNodeNeedsTheMountPointForm) {
  for (const char* path : {"/media/sda", "/media/sdA1", "/media/sda1/x", "/mnt/sda1", "/media/sdb1"}) {
    // The first four paths depart from the mount point form the test name refers to; the last has
    // that form but no device behind it.
    EXPECT_FALSE(hasMediaDevNode(path)) << path;  // /dev/media/sdb1 is no block device here
  }
}

TEST(FilesystemUtilsTest, BrowseToShowsTheNearestExistingFolder) {
  TempFolder temp;
  fs::create_directories(temp / "a");
  TempFolder::write(temp / "f.txt", "");
  struct Row {
    std::string path;
    std::optional<std::string> shown;
  };
  // A missing file falls back to its nearest existing ancestor, and a file shows its parent
  // folder. A folder shows itself, while a relative path with nothing existing, or an empty path,
  // shows nothing.
  const Row rows[] = {
      {(temp / "a" / "b" / "c.txt").string(), (temp / "a").string()},
      {(temp / "f.txt").string(), temp.path().string()},
      {(temp / "a").string(), (temp / "a").string()},
      {"no-such-folder-kadl/b", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    std::optional<std::string> shown;
    // browseTo returns true only when it called the opener and the opener returned true.
    EXPECT_EQ(browseTo(row.path, RecordingOpener{&shown}), row.shown.has_value()) << row.path;
    EXPECT_EQ(shown, row.shown) << row.path;
  }
  std::optional<std::string> shown;
  // The folder exists, yet browseTo returns false because the opener reports it could not start.
  EXPECT_FALSE(browseTo(temp.path().string(), RecordingOpener{&shown, false}));  // the opener could not start
}

// A relative name is handed over as an absolute path, so a folder named like
// an option cannot be read as one.
TEST(FilesystemUtilsTest, BrowseToHandsOverAnAbsolutePath) {
  TempFolder temp;
  fs::create_directories(temp / "--help");
  TempFolder::write(temp / "-f", "");
  // Relative names below resolve inside the temp folder while this object is alive.
  vexor::test::WorkingDirectory inside(temp.path());
  // "-f" is a file, so its folder, the temp folder itself, is shown.
  const std::pair<std::string, fs::path> rows[] = {
      {"--help", temp / "--help"}, {"-f", temp.path()}, {"--help/missing", temp / "--help"}};
  for (const auto& [path, folder] : rows) {
    std::optional<std::string> shown;
    EXPECT_TRUE(browseTo(path, RecordingOpener{&shown})) << path;
    ASSERT_TRUE(shown.has_value());
    // Canonical forms are compared because the shown path may reach the folder through a different
    // spelling.
    EXPECT_EQ(fs::canonical(*shown), fs::canonical(folder)) << *shown;
    // A leading '/' shows that the path handed over is absolute.
    EXPECT_EQ(shown->front(), '/');
  }
}

TEST(FilesystemUtilsTest, ReadWholeFileReadsExactlyTheFile) {
  TempFolder temp;
  // The explicit length keeps the embedded NUL, so all three bytes are read back.
  TempFolder::write(temp / "three", std::string("a\0c", 3));
  fs::create_symlink(temp / "three", temp / "link");
  EXPECT_EQ(readWholeFile((temp / "three").string()), (std::vector<uint8_t>{'a', 0, 'c'}));
  // A link to a regular file is followed by default, and a limit equal to the size is accepted.
  EXPECT_EQ(readWholeFile((temp / "link").string(), 3).size(), 3u);
}

// Only regular files are read: a FIFO is refused at once instead of blocking,
// a directory instead of reporting a bogus length.
TEST(FilesystemUtilsTest, ReadWholeFileRefusesWhatItCannotLoad) {
  TempFolder temp;
  TempFolder::write(temp / "empty", "");
  TempFolder::write(temp / "four", "1234");
  // A FIFO would block a plain read until a writer appears, so refusing it early keeps the test
  // from hanging.
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
  // Empty, missing, directory and FIFO all give the same message and the default code.
  for (const auto& name : {temp / "empty", temp / "missing", temp.path(), temp / "fifo"}) {
    EXPECT_EQ(loadError(name.string()), "Error loading file '" + name.string() + "' or the file is empty.");
  }
  const std::string four = (temp / "four").string();
  // Exceeding the limit gives code 0x8010 and a message with both counts; the call below at
  // exactly 4 bytes succeeds.
  EXPECT_EQ(loadError(four, {.maxSize = 3}, 0x8010),
            "Error loading file '" + four + "': it holds 4 bytes, more than the limit of 3.");
  EXPECT_EQ(readWholeFile(four, 4).size(), 4u);
}

// Folders this program owns are read without following links; the
// last-write time comes from the file read.
TEST(FilesystemUtilsTest, ReadWholeFileOptions) {
  TempFolder temp;
  TempFolder::write(temp / "file", "abc");
  fs::create_symlink(temp / "file", temp / "link");
  const std::string link = (temp / "link").string();
  // With links refused, a symbolic link fails like an unreadable file.
  EXPECT_EQ(loadError(link, {.links = RegularFile::Links::Refuse}),
            "Error loading file '" + link + "' or the file is empty.");
  // The function fills this through the pointer; it must match the real file's st_mtim to the
  // nanosecond.
  struct timespec modified {};
  const auto bytes = readWholeFile((temp / "file").string(),
                                   {.links = RegularFile::Links::Refuse, .modified = &modified});
  EXPECT_EQ(bytes.size(), 3u);
  struct stat status {};
  ASSERT_EQ(::stat((temp / "file").c_str(), &status), 0);
  EXPECT_EQ(modified.tv_sec, status.st_mtim.tv_sec);
  EXPECT_EQ(modified.tv_nsec, status.st_mtim.tv_nsec);
}
