#include "waveforms/WaveUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

using namespace vexor::util::wave;

namespace {

struct PackCase {
  const char* what;
  int (*pack)(double, uint32_t);
  double x;
  uint32_t marker;
  uint16_t word;
};

int pack16(double x, uint32_t) { return double2awg16(x); }

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(WaveUtilTest, PacksSamplesIntoWords) {
  const PackCase cases[] = {
      {"14-bit full scale, both markers", double2awg, 1.0, 3, 0x7FFF},
      {"14-bit negative full scale", double2awg, -1.0, 0, 0x8004},
      {"14-bit clamped above", double2awg, 2.5, 1, 0x7FFD},
      {"14-bit clamped below", double2awg, -7.0, 2, 0x8006},
      {"14-bit half rounds away, marker masked", double2awg, 0.5, 7, 0x4003},
      {"14-bit negative half rounds away", double2awg, -0.5, 0, 0xC000},
      {"14-bit zero keeps marker", double2awg, 0.0, 2, 0x0002},
      {"15-bit full scale", double2awg1m, 1.0, 1, 0x7FFF},
      {"15-bit negative full scale", double2awg1m, -1.0, 1, 0x8003},
      {"15-bit negative half, marker bit 1 dropped", double2awg1m, -0.5, 2, 0xC000},
      {"15-bit clamped", double2awg1m, 3.0, 0, 0x7FFE},
      {"16-bit full scale", pack16, 1.0, 0, 0x7FFF},
      {"16-bit negative full scale", pack16, -1.0, 0, 0x8001},
      {"16-bit half rounds away", pack16, 0.5, 0, 16384},
      {"16-bit negative half rounds away", pack16, -0.5, 0, static_cast<uint16_t>(-16384)},
      {"16-bit clamped below", pack16, -1.5, 0, 0x8001},
      {"NaN packs as zero sample", double2awg, nan, 1, 0x0001},
      {"NaN packs as zero sample, 16-bit", pack16, nan, 0, 0x0000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<uint16_t>(c.pack(c.x, c.marker)), c.word) << c.what;
  }
}

TEST(WaveUtilTest, ReadsWordsBack) {
  EXPECT_DOUBLE_EQ(awg2double(0x7FFF), 32764.0 / 32767.0);
  EXPECT_DOUBLE_EQ(awg2double(0x8004), -32764.0 / 32767.0);
  EXPECT_EQ(awg2marker(0x7FFF), 3);
  EXPECT_EQ(awg2marker(0x8006), 2);
  EXPECT_DOUBLE_EQ(awg2double16(0x1FFFC), 1.0);
  EXPECT_DOUBLE_EQ(awg2double16(0x20004), -32767.0 / 32767.0);
  // Bits above the 18-bit word are ignored.
  EXPECT_DOUBLE_EQ(awg2double16(0xFFF1FFFC), 1.0);
}

TEST(WaveUtilTest, HashToString) {
  EXPECT_EQ(hash2str({1, 255}), "00000001000000ff");
  EXPECT_EQ(hash2str({0xDEADBEEF}), "deadbeef");
  EXPECT_EQ(hash2str({}), "");
}

class Sha1FileTest : public ::testing::Test {
 protected:
  // One file per test: ctest runs the cases of this fixture at the same time.
  std::string path_ = ::testing::TempDir() + "waveutil_sha1_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
  void TearDown() override { std::remove(path_.c_str()); }
  void write(const std::string& bytes) {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
};

TEST_F(Sha1FileTest, DigestsFileBytes) {
  struct Case {
    std::string bytes;
    std::string digest;
  };
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      // Crosses many 1024-byte chunks and ends in a partial one.
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    write(c.bytes);
    EXPECT_EQ(hash2str(sha1(path_)), c.digest) << c.bytes.size() << " bytes";
    EXPECT_EQ(hash(path_), sha1(path_));
  }
}

// A FIFO without a writer is refused at once instead of blocking the digest,
// and a link is not followed.
TEST_F(Sha1FileTest, UnreadableFileGivesDigestOfNothing) {
  const std::string nothing = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
  write("abc");
  const std::string fifo = path_ + ".fifo", link = path_ + ".link";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(path_.c_str(), link.c_str()), 0);
  for (const std::string& path : {path_ + ".missing", ::testing::TempDir(), fifo, link}) {
    EXPECT_EQ(hash2str(sha1(path)), nothing) << path;
  }
  std::remove(fifo.c_str());
  std::remove(link.c_str());
}

}  // namespace
