/*
 * Tests RegularFile::open, which returns an empty optional unless the path names a regular file.
 * Symbolic links are followed unless Links::Refuse is given. readExactly either fills the whole
 * requested range or returns false.
 */
#include "foundation/RegularFile.h"

#include "foundation/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using vexor::RegularFile;
using vexor::test::TempFolder;

TEST(RegularFileTest, OpensRegularFilesOnly) {
  TempFolder temp;
  TempFolder::write(temp / "file", "abc");
  boost::filesystem::create_symlink(temp / "file", temp / "link");
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);

  EXPECT_TRUE(RegularFile::open((temp / "file").string()).has_value());
  EXPECT_TRUE(RegularFile::open((temp / "link").string()).has_value());
  EXPECT_FALSE(RegularFile::open((temp / "link").string(), RegularFile::Links::Refuse).has_value());
  EXPECT_FALSE(RegularFile::open((temp / "fifo").string()).has_value());  // returns at once
  EXPECT_FALSE(RegularFile::open(temp.path().string()).has_value());
  EXPECT_FALSE(RegularFile::open((temp / "missing").string()).has_value());
}

TEST(RegularFileTest, ReadsExactlyOrReportsAShortRead) {
  TempFolder temp;
  TempFolder::write(temp / "file", "abcdef");
  auto file = RegularFile::open((temp / "file").string());
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->size(), 6u);
  char buffer[8] = {};
  // Reads 4 bytes from offset 2, which is "cdef" of "abcdef".
  ASSERT_TRUE(file->readExactly(2, buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  EXPECT_FALSE(file->readExactly(4, buffer, 3));  // only two bytes remain
  // An offset of 2^63 is past any signed 64-bit file offset and returns false.
  EXPECT_FALSE(file->readExactly(uint64_t{1} << 63, buffer, 1));
}
