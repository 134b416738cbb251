/*
 * Checks the directory helpers against a real temporary folder. It covers quotedPath, the probes
 * canCreateFileForWriting and isDirectoryWriteable, which must leave new and existing files as
 * they were, and makeDirectories with its error codes and messages.
 */
#include "foundation/DirectoryUtils.h"

#include "foundation/Exception.h"
#include "foundation/TempFolder.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

using namespace vexor;
using vexor::utils::filesystem::canCreateFileForWriting;
namespace fs = boost::filesystem;

namespace {

class DirectoryUtilsTest : public ::testing::Test {
 protected:
  static void write(const fs::path& file, const std::string& content) { test::TempFolder::write(file, content); }
  static std::string read(const fs::path& file) { return test::TempFolder::read(file); }
  size_t entries(const fs::path& dir) {
    // Counts only the direct entries of dir, not those inside subdirectories.
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }

  test::TempFolder temp_;
  // temp_ is declared first, and members are initialised in declaration order, so temp_ exists
  // before root_ reads its path.
  const fs::path root_ = temp_.path();
};

}  // namespace

TEST(QuotedPathTest, EscapesQuotesAndAmpersands) {
  EXPECT_EQ(quotedPath("/home/u/x"), "\"/home/u/x\"");
  // The path is wrapped in double quotes, and each quote or ampersand inside gets an ampersand
  // before it: " becomes &" and & becomes &&.
  EXPECT_EQ(quotedPath("/a \"b\" & c"), "\"/a &\"b&\" && c\"");
}

TEST_F(DirectoryUtilsTest, ProbeOfANewFileLeavesNothingBehind) {
  EXPECT_TRUE(canCreateFileForWriting(root_ / "new.txt"));
  EXPECT_FALSE(fs::exists(root_ / "new.txt"));
  EXPECT_FALSE(canCreateFileForWriting(root_ / "missing" / "new.txt"));
  EXPECT_FALSE(canCreateFileForWriting(root_));  // a directory is no file to write
}

TEST_F(DirectoryUtilsTest, ProbeNeverTouchesAnExistingFile) {
  write(root_ / "keep.txt", "user data");
  EXPECT_TRUE(canCreateFileForWriting(root_ / "keep.txt"));
  EXPECT_EQ(read(root_ / "keep.txt"), "user data");
}

TEST_F(DirectoryUtilsTest, DirectoryProbeKeepsTheUsersInfoFile) {
  write(root_ / "Info.txt", "the user's own notes");
  EXPECT_TRUE(isDirectoryWriteable(root_));
  EXPECT_EQ(read(root_ / "Info.txt"), "the user's own notes");
  EXPECT_EQ(entries(root_), 1u);  // no probe file left behind
  EXPECT_FALSE(isDirectoryWriteable(root_ / "missing"));
}

TEST_F(DirectoryUtilsTest, MakeDirectoriesCreatesTheWholeChain) {
  const fs::path dir = root_ / "a" / "b" / "c";
  makeDirectories(dir);
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_NO_THROW(makeDirectories(dir));  // an existing directory is fine
  EXPECT_EQ(entries(dir), 0u);
}

TEST_F(DirectoryUtilsTest, MakeDirectoriesReportsFailures) {
  write(root_ / "file", "");
  const fs::path below = root_ / "file" / "sub";
  try {
    makeDirectories(below);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.code().value(), 0x8011);
    // The message wraps the already quoted path in single quotes, and only its start is compared.
    EXPECT_EQ(std::string(e.what()).rfind("Could not create directory '" + quotedPath(below) + "'. ", 0), 0u)
        << e.what();
  }
  // /proc exists, but no file can be created in it.
  try {
    makeDirectories("/proc");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.code().value(), 0x8011);
    // A directory that exists but cannot be written to gets a different message, with nothing
    // after it.
    EXPECT_STREQ(e.what(), "Could not access directory '\"/proc\"'.");
  }
}
