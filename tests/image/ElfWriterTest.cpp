/*
 * Builds images with ElfWriter and checks them three ways: read back with ElfReader, field by
 * field in the raw bytes and, where it is installed, through readelf, whose view must carry no
 * complaints. Other tests write the same content by different calls (copied or in-place words,
 * given or filled bytes, stream or memory) and compare the bytes. The rest check sizes and
 * failures: oversized sections throw when added, and unwritable images make writing return false.
 * The fixture gives each test a temporary folder and a file path inside it.
 */
#include "image/ElfWriter.h"

#include "ElfTestSupport.h"
#include "foundation/TempFolder.h"
#include "image/ElfException.h"
#include "image/ElfReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <tuple>

namespace vexor {
namespace {

using namespace elftest;

// Reads width bytes at the offset as a little-endian number, starting from the highest byte; at()
// throws instead of reading past the end.
std::uint32_t le(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes.at(at + i);
  return value;
}

std::vector<std::uint8_t> sectionBytes(const ElfReader& reader, const std::string& name) {
  const ElfReader::Section& s = reader.getSection(name);
  // Copies the section's bytes into a vector so they compare directly with expected bytes.
  return {s.data(), s.data() + s.size()};
}

class ElfWriterTest : public testing::Test {
 protected:
  // Writes the image and checks it with readelf; returns readelf's view.
  ReadelfView write(ElfWriter& writer) {
    // Without readelf an empty view is returned, so each test runs its ElfReader checks and then
    // skips the readelf ones.
    EXPECT_TRUE(writer.writeFile(path));
    if (!haveReadelf()) return {};
    ReadelfView view = readelf(path);
    EXPECT_EQ(view.complaints, "");
    return view;
  }

  test::TempFolder dir;
  // dir is declared before path, so the folder exists when path is built from it.
  std::string path = dir.file("image.elf");
};

TEST_F(ElfWriterTest, CodeOnlyImage) {
  // The constructor's argument shows up as the ELF type at offset 16: 2 reads as EXEC here and 3
  // as DYN in the data-only test.
  ElfWriter writer(2);
  writer.setMemoryOffset(0x80);
  const std::vector<std::uint32_t> words = {0x43100007, 0x64200000, 0};
  writer.addCode(words);
  const ReadelfView view = write(writer);

  const std::vector<std::uint8_t> image = readFile(path);
  struct Field {
    std::size_t offset;
    int width;
    std::uint32_t value;
  };
  // Expected: the magic, 32-bit class, little-endian data and version 1; then type 2, machine 0,
  // version 1, entry 0x80 from the memory offset, flags 0; header sizes 52, 32 and 40, one program
  // header, three sections (null, .shstrtab, .text), with names in section 1.
  const Field header[] = {
      {0, 4, 0x464C457F}, {4, 1, 1}, {5, 1, 1}, {6, 1, 1}, {7, 1, 0}, {8, 1, 0},   // ident
      {16, 2, 2}, {18, 2, 0}, {20, 4, 1}, {24, 4, 0x80}, {36, 4, 0},                // type .. flags
      {40, 2, 52}, {42, 2, 32}, {44, 2, 1}, {46, 2, 40}, {48, 2, 3}, {50, 2, 1},   // sizes, counts
  };
  for (const Field& f : header) EXPECT_EQ(le(image, f.offset, f.width), f.value) << f.offset;

  const ElfReader reader(path);
  EXPECT_EQ(reader.getCode(), std::make_pair(0x80u, words));
  // Words read in place make the image that copied words make.
  ElfWriter inPlace(2);
  inPlace.setMemoryOffset(0x80);
  inPlace.addCodeInPlace(words);
  std::ostringstream out;
  ASSERT_TRUE(inPlace.writeFile(out));
  EXPECT_EQ(out.str(), std::string(image.begin(), image.end()));
  if (!haveReadelf()) GTEST_SKIP() << "readelf not installed";
  EXPECT_EQ(view.type, "EXEC");
  EXPECT_EQ(view.entry, 0x80u);
  // .shstrtab holds a leading NUL and each name with its NUL: 1 + 10 for .shstrtab + 6 for .text =
  // 17.
  EXPECT_EQ(view.sections, (std::vector<ReadelfSection>{{".shstrtab", "STRTAB", 0, 17},
                                                        {".text", "PROGBITS", 0x80, 12}}));
  // One read-and-execute segment at the memory offset, twelve bytes for three words, aligned to
  // 64.
  EXPECT_EQ(view.segments, (std::vector<ReadelfSegment>{{0x80, 12, 12, "R E", 64, {".text"}}}));
}

TEST_F(ElfWriterTest, EmptyCodeStillHasItsSectionAndSegment) {
  ElfWriter writer(2);
  // Without setMemoryOffset the code sits at address 0; the empty section still gets its segment,
  // both of size 0.
  writer.addCode({});
  const ReadelfView view = write(writer);
  EXPECT_EQ(ElfReader(path).getCode(), std::make_pair(0u, std::vector<std::uint32_t>{}));
  if (!haveReadelf()) GTEST_SKIP() << "readelf not installed";
  EXPECT_EQ(view.sections.back(), (ReadelfSection{".text", "PROGBITS", 0, 0}));
  EXPECT_EQ(view.segments, (std::vector<ReadelfSegment>{{0, 0, 0, "R E", 64, {".text"}}}));
}

// Waves with and without padding, a reserve-only wave with and without
// padding, code and data sections, in the driver's order.
TEST_F(ElfWriterTest, WavesCodeAndDataRoundTrip) {
  const std::vector<std::uint8_t> w1 = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<std::uint8_t> w2 = {9, 8, 7, 6};
  ElfWriter writer(2);
  writer.setMemoryOffset(0x10000);
  // Each wave is given a name, address, alignment, padding and bytes. The last argument set to
  // true, with no bytes, gives a NOBITS reserve of that size.
  writer.addWaveSegment("w1", 0x100, 16, 0x20, w1.data(), w1.size(), false);
  writer.addWaveSegment("w2", 0x200, 32, 0, w2.data(), w2.size(), false);
  writer.addWaveSegment("r", 0x300, 16, 0, nullptr, 64, true);
  writer.addWaveSegment("rp", 0x400, 16, 0x10, nullptr, 64, true);
  writer.addCode({0x40000000, 0});
  writer.addData("prog.kadl", 9, ".filename");
  const std::vector<std::int32_t> lines = {0, 1, 2, 3, 4, 5, 6, 7};
  // Eight words make two four-word groups, read back below as {1,2,3} and {5,6,7}.
  writer.addData(lines.data(), lines.size() * 4, ".linenr");
  const ReadelfView view = write(writer);

  const ElfReader reader(path);
  EXPECT_EQ(reader.getCode(), std::make_pair(0x10000u, std::vector<std::uint32_t>{0x40000000, 0}));
  // The waveform read back is w1's, at 0x100, its bytes paired little-endian: 1 and 2 give 0x201.
  EXPECT_EQ(reader.getWaveform(), std::make_pair(0x100u, std::vector<std::uint16_t>{0x201, 0x403, 0x605, 0x807}));
  // The 0x20 bytes of padding before w1 become a .dd_w1 section of zeros.
  EXPECT_EQ(sectionBytes(reader, ".dd_w1"), std::vector<std::uint8_t>(0x20, 0));
  EXPECT_EQ(sectionBytes(reader, ".wf_w2"), w2);
  EXPECT_EQ(reader.getSection(".wf_r").size(), 0u);
  // A reserve has no bytes in the file but 64 in memory.
  EXPECT_EQ(reader.getSection(".wf_r").memorySize(), 64u);
  EXPECT_EQ(reader.getLineMap(), (std::vector<ElfReader::LineMapEntry>{{1, 2, 3}, {5, 6, 7}}));
  const auto filename = sectionBytes(reader, ".filename");
  EXPECT_EQ(std::string(filename.begin(), filename.end()), "prog.kadl");
  struct Kind {
    const char* name;
    std::uint32_t type, flags, alignment;
  };
  // ELF types 1 and 8 are PROGBITS and NOBITS. Flag 2 is alloc and 6 adds execute, while .filename
  // is not loaded and has no flags. Wave alignment comes from the call; code gets 64 and data 4.
  const Kind kinds[] = {
      {".text", 1, 6, 64}, {".filename", 1, 0, 4}, {".dd_w1", 1, 2, 16},
      {".wf_w1", 1, 2, 16}, {".wf_w2", 1, 2, 32}, {".wf_r", 8, 2, 16},
  };
  for (const Kind& k : kinds) {
    const ElfReader::Section& s = reader.getSection(k.name);
    EXPECT_EQ(std::make_tuple(s.type(), s.flags(), s.alignment()),
              std::make_tuple(k.type, k.flags, k.alignment)) << k.name;
  }

  if (!haveReadelf()) GTEST_SKIP() << "readelf not installed";
  EXPECT_EQ(view.entry, 0x10000u);
  // Name table: 1 + 10 (.shstrtab) + 7 each for .dd_w1, .wf_w1, .wf_w2 and .wf_rp + 6 for .wf_r +
  // 6 for .text + 10 for .filename + 8 for .linenr = 69 = 0x45. Padding sits just below its wave:
  // .dd_w1 is at 0x100 - 0x20 = 0xE0.
  EXPECT_EQ(view.sections, (std::vector<ReadelfSection>{
                               {".shstrtab", "STRTAB", 0, 0x45},
                               {".dd_w1", "PROGBITS", 0xE0, 0x20},
                               {".wf_w1", "PROGBITS", 0x100, 8},
                               {".wf_w2", "PROGBITS", 0x200, 4},
                               {".wf_r", "NOBITS", 0x300, 64},
                               {".wf_rp", "NOBITS", 0x400, 64},
                               {".text", "PROGBITS", 0x10000, 8},
                               {".filename", "PROGBITS", 0, 9},
                               {".linenr", "PROGBITS", 0, 32},
                           }));
  // Padding and wave share a segment: w1's starts at 0xE0 with 0x20 + 8 = 0x28 bytes. The padded
  // reserve rp starts 0x10 below 0x400, at 0x3F0, with 0x10 + 64 = 0x50 bytes in memory and none
  // in the file, and gets no padding section of its own. The data sections lie in no segment.
  EXPECT_EQ(view.segments, (std::vector<ReadelfSegment>{
                               {0xE0, 0x28, 0x28, "R", 16, {".dd_w1", ".wf_w1"}},
                               {0x200, 4, 4, "R", 32, {".wf_w2"}},
                               {0x300, 0, 64, "R", 16, {".wf_r"}},
                               {0x3F0, 0, 0x50, "R", 16, {".wf_rp"}},
                               {0x10000, 8, 8, "R E", 64, {".text"}},
                           }));
}

TEST_F(ElfWriterTest, DataOnlyImageOfTheWaveCache) {
  ElfWriter writer(3);
  const std::vector<double> samples = {0.25, -1.0};
  writer.addData(samples.data(), samples.size() * sizeof(double), "samples");
  const ReadelfView view = write(writer);
  EXPECT_EQ(ElfReader(path).getData<double>("samples"), samples);
  if (!haveReadelf()) GTEST_SKIP() << "readelf not installed";
  // Type 3 reads as DYN, and this image of data alone has no segments.
  EXPECT_EQ(view.type, "DYN");
  EXPECT_TRUE(view.segments.empty());
  EXPECT_EQ(view.sections.back(), (ReadelfSection{"samples", "PROGBITS", 0, 16}));
}

TEST_F(ElfWriterTest, FailedWritesAreReportedNotThrown) {
  ElfWriter writer(2);
  writer.addCode({0});
  // The missing subfolder makes opening the file fail; the result is false, not an exception.
  EXPECT_FALSE(writer.writeFile(dir.file("missing/image.elf")));
  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  EXPECT_FALSE(writer.writeFile(broken));
  // The ELF32 entry field has 32 bits, so an offset of 2^32 cannot be written and writeFile
  // returns false.
  writer.setMemoryOffset(std::uint64_t{1} << 32);  // no 32-bit entry point
  std::ostringstream out;
  EXPECT_FALSE(writer.writeFile(out));
}

// Words taken over and bytes filled at writing give the image of the same
// bytes given at once.
TEST_F(ElfWriterTest, WordAndFilledDataSectionsMatchGivenBytes) {
  const std::vector<std::uint32_t> words = {0x04030201, 0xFFFFFFFF, 0};
  const std::string text = "prog.kadl";
  // With given set, ready bytes are handed over. Otherwise addWords, a fill callback, an empty
  // word list and addSignedWords are used, and they must write the same image.
  const auto build = [&](bool given) {
    ElfWriter writer(2);
    if (given) {
      // Words are written little-endian: 0x04030201 becomes 1, 2, 3, 4, and -1 becomes four bytes
      // of 0xFF.
      const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
      writer.addData(bytes.data(), bytes.size(), ".linenr");
      writer.addData(text.data(), text.size(), ".filename");
      writer.addData(nullptr, 0, ".empty");
      const std::vector<std::uint8_t> signedBytes = {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0};
      writer.addData(signedBytes.data(), signedBytes.size(), ".channels");
    } else {
      writer.addWords(words, ".linenr");
      writer.addData(text.size(), [&](std::uint8_t* out) { std::copy(text.begin(), text.end(), out); },
                     ".filename");
      writer.addWords({}, ".empty");
      writer.addSignedWords({-1, 2}, ".channels");
    }
    std::ostringstream out;
    EXPECT_TRUE(writer.writeFile(out));
    return out.str();
  };
  EXPECT_EQ(build(false), build(true));
  ElfWriter writer(3);
  // The size is refused when the section is added, so the fill callback never runs.
  EXPECT_THROW(writer.addData(std::uint64_t{1} << 32, [](std::uint8_t*) {}, "big"), ElfException);
}

// The layout worked out for the size is worked out again once a section
// follows, so the size and the bytes written always agree.
TEST_F(ElfWriterTest, SizeFollowsSectionsAddedAfterIt) {
  ElfWriter writer(2);
  writer.addWords({1}, ".a");
  // Taken with one section; the later section must make the written image larger than this size
  // and equal to a second imageSize.
  const std::optional<std::uint64_t> before = writer.imageSize();
  writer.addWords({2, 3}, ".bb");
  std::ostringstream out;
  ASSERT_TRUE(writer.writeFile(out));
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(writer.imageSize(), out.str().size());
  EXPECT_GT(out.str().size(), *before);
}

TEST_F(ElfWriterTest, SectionsBeyondFourGigabytesAreRefused) {
  ElfWriter writer(3);
  // 2^32 bytes do not fit the 32-bit size fields, so each way of adding throws, and no bytes are
  // needed to find that out.
  EXPECT_THROW(writer.addData(nullptr, std::uint64_t{1} << 32, "big"), ElfException);
  EXPECT_THROW(writer.addWaveSegment("big", 0, 4, 0, nullptr, std::uint64_t{1} << 32, true), ElfException);
  EXPECT_THROW(writer.addWaveSegment("big", 0, 4, 0, std::uint64_t{1} << 32, [](std::uint8_t*) {}),
               ElfException);
}

// A wave whose bytes are made when the image is written gives the image of
// the same bytes given at once, written to a stream or into memory of the
// announced size; the memory around it is left alone.
TEST_F(ElfWriterTest, FilledWavesAndMemoryImagesMatchStreamedOnes) {
  const std::vector<std::uint8_t> w1 = {1, 2, 3, 4, 5, 6, 7, 8};
  const auto build = [&](bool filled) {
    // A fresh writer per call, so each image starts from the same state.
    auto writer = std::make_unique<ElfWriter>(2);
    writer->setMemoryOffset(0x10000);
    if (filled) {
      writer->addWaveSegment("w1", 0x100, 16, 0x20, w1.size(),
                             [&](std::uint8_t* out) { std::copy(w1.begin(), w1.end(), out); });
    } else {
      writer->addWaveSegment("w1", 0x100, 16, 0x20, w1.data(), w1.size(), false);
    }
    writer->addWaveSegment("r", 0x300, 16, 0x10, nullptr, 64, true);
    writer->addCode({0x40000000, 0});
    writer->addData("prog.kadl", 9, ".filename");
    return writer;
  };
  std::ostringstream given;
  ASSERT_TRUE(build(false)->writeFile(given));
  std::ostringstream streamed;
  ASSERT_TRUE(build(true)->writeFile(streamed));
  EXPECT_EQ(streamed.str(), given.str());

  auto writer = build(true);
  ASSERT_EQ(writer->imageSize(), given.str().size());
  // One spare byte of 0xEE at each end shows whether writeTo writes outside the imageSize bytes it
  // is given.
  std::vector<std::uint8_t> memory(given.str().size() + 2, 0xEE);
  ASSERT_TRUE(writer->writeTo(memory.data() + 1));
  EXPECT_EQ(std::string(memory.begin() + 1, memory.end() - 1), given.str());
  EXPECT_EQ(memory.front(), 0xEE);
  EXPECT_EQ(memory.back(), 0xEE);

  // Past 32 bits the layout fails: imageSize has no value and writeTo returns false.
  writer->setMemoryOffset(std::uint64_t{1} << 32);  // no 32-bit entry point
  EXPECT_EQ(writer->imageSize(), std::nullopt);
  EXPECT_FALSE(writer->writeTo(memory.data()));
}

}  // namespace
}  // namespace vexor
