/*
 * Checks the sample-word conversions one by one and in runs, reading words back, the hex text of
 * hash words, and the file digests. The one-sample packers are the reference that the run packer
 * must match word for word in every layout. The digest fixture gives each test its own temporary
 * file.
 */
#include "waveforms/WaveUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using namespace vexor::util::wave;

namespace {

struct PackCase {
  const char* what;
  int (*pack)(double, uint32_t);
  double x;
  uint32_t marker;
  uint16_t word;
};

// Gives the 16-bit packer the two-argument shape of the others so it fits PackCase and Layout; the
// marker is dropped.
int pack16(double x, uint32_t) { return double2awg16(x); }

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(WaveUtilTest, PacksSamplesIntoWords) {
  // The 14-bit form scales by 8191, rounds halves away from zero and shifts left by two over the
  // marker bits: 0.5 gives 4095.5, then 4096, then 0x4000, and marker 7 is masked to 3 for 0x4003.
  // The 15-bit form scales by 16383 over one marker bit: -1.0 gives -16383, shifted to 0x8002,
  // then 0x8003. The 16-bit form scales by 32767 with no marker.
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

// The packing of whole runs, four samples a step and the rest one by one,
// gives the words of the one-sample conversions for every layout: at the
// clamps, infinities and NaN, at and beside the rounding halves of each
// scale, and over a spread of values; the last samples have no marker.
TEST(WaveUtilTest, PacksRunsAsSingleSamples) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> samples{1.0, -1.0, std::nextafter(1.0, 2.0), std::nextafter(-1.0, -2.0),
                              inf, -inf, nan, 0.0, -0.0, 1e-300, -1e-300, 2.5, -7.0};
  // Each scale is the full scale of one layout, and (k + 0.5) / scale lands on a rounding half
  // once scaled back. It and its two neighbours, toward and away from zero, test the rounding on
  // both sides.
  for (double scale : {8191.0, 16383.0, 32767.0}) {
    for (double k : {0.0, 1.0, 2.0, 100.0, 4095.0, scale - 1}) {
      for (double sign : {1.0, -1.0}) {
        const double half = sign * (k + 0.5) / scale;
        samples.insert(samples.end(), {half, std::nextafter(half, 0.0), std::nextafter(half, 2 * half)});
      }
    }
  }
  // A fixed seed gives the same 4001 samples every run. The top 53 bits of the state over 2^53 lie
  // in [0, 1), so the samples span [-1.2, 1.2) and some pass the clamps.
  uint64_t state = 12345;
  for (int i = 0; i < 4001; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    samples.push_back(static_cast<double>(state >> 11) / 9007199254740992.0 * 2.4 - 1.2);
  }
  // Three fewer markers than samples leaves the last three samples without one. i * 37 truncated
  // to a byte varies the marker bits from sample to sample.
  std::vector<uint8_t> markers(samples.size() - 3);
  for (std::size_t i = 0; i < markers.size(); ++i) markers[i] = static_cast<uint8_t>(i * 37);
  struct Layout {
    WordLayout layout;
    int (*single)(double, uint32_t);
  };
  const Layout layouts[] = {{WordLayout::Sample16, pack16},
                            {WordLayout::Sample15Marker1, double2awg1m},
                            {WordLayout::Sample14Marker2, double2awg}};
  for (const auto& [layout, single] : layouts) {
    // The samples are 13 edge values, 108 rounding samples and 4001 random ones, 4122 in all. So
    // after the four-sample steps, two are packed one by one.
    std::vector<uint8_t> out(2 * samples.size());
    packWords(samples.data(), samples.size(), markers.data(), markers.size(), layout, out.data());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const uint32_t marker = i < markers.size() ? markers[i] : 0;
      uint16_t word;
      std::memcpy(&word, out.data() + 2 * i, 2);
      ASSERT_EQ(word, static_cast<uint16_t>(single(samples[i], marker)))
          << "layout " << static_cast<int>(layout) << ", sample " << i << " = " << samples[i];
    }
  }
}

TEST(WaveUtilTest, ReadsWordsBack) {
  // The two marker bits are cleared before the word is divided by 32767, so 0x7FFF reads as 32764
  // / 32767. awg2marker returns those bits, 3 here.
  EXPECT_DOUBLE_EQ(awg2double(0x7FFF), 32764.0 / 32767.0);
  EXPECT_DOUBLE_EQ(awg2double(0x8004), -32764.0 / 32767.0);
  EXPECT_EQ(awg2marker(0x7FFF), 3);
  EXPECT_EQ(awg2marker(0x8006), 2);
  // The 18-bit word holds a 16-bit sample above two marker bits. 0x1FFFC shifted right by two is
  // 0x7FFF, giving 1.0, and 0x20004 gives 0x8001, read as -32767.
  EXPECT_DOUBLE_EQ(awg2double16(0x1FFFC), 1.0);
  EXPECT_DOUBLE_EQ(awg2double16(0x20004), -32767.0 / 32767.0);
  // Bits above the 18-bit word are ignored.
  EXPECT_DOUBLE_EQ(awg2double16(0xFFF1FFFC), 1.0);
}

TEST(WaveUtilTest, HashToString) {
  // Each 32-bit word becomes eight lowercase, zero-padded hex digits in order, and no words give
  // an empty string.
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
  // A missing file, a directory, the FIFO and the link to the "abc" file all give the digest of no
  // bytes. For the link, this shows its target is not read.
  for (const std::string& path : {path_ + ".missing", ::testing::TempDir(), fifo, link}) {
    EXPECT_EQ(hash2str(sha1(path)), nothing) << path;
  }
  std::remove(fifo.c_str());
  std::remove(link.c_str());
}

}  // namespace
