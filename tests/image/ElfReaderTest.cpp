/*
 * Checks ElfReader against an image built in memory by ElfWriter, against files that are not
 * 32-bit little-endian ELF, and against copies of the good image with one header or section field
 * overwritten. dataImage makes the good image. put32 and get32 patch and read its little-endian
 * fields by byte offset. failure turns an ElfException into its text, so each case compares
 * messages.
 */
#include "image/ElfReader.h"

#include "ElfTestSupport.h"
#include "foundation/TempFolder.h"
#include "image/ElfException.h"
#include "image/ElfWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace vexor {
namespace {

using namespace elftest;

// Three data sections and no code or waveform, so the reader's code and waveform queries meet
// absent sections.
std::vector<std::uint8_t> dataImage() {
  ElfWriter writer(3);
  writer.addData("abcdef", 6, "six");
  // The test expects the doubles 1.0 and -2.0 from these bytes; the last four bytes do not fill a
  // third double and are not returned.
  const std::uint8_t twenty[20] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0, 1, 2, 3, 4};
  writer.addData(twenty, sizeof twenty, "twenty");
  std::vector<std::uint8_t> linenr(36);
  // Byte 4*i is i and the rest stay zero, so the 36 bytes are the nine little-endian words 0 to 8.
  for (std::size_t i = 0; i < linenr.size(); i += 4) linenr[i] = static_cast<std::uint8_t>(i / 4);
  writer.addData(linenr.data(), linenr.size(), ".linenr");
  std::ostringstream out;
  writer.writeFile(out);
  const std::string bytes = out.str();
  return {bytes.begin(), bytes.end()};
}

void put32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value) {
  // at() makes a write past the end throw std::out_of_range instead of touching memory beyond the
  // vector.
  for (int i = 0; i < 4; ++i) image.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get32(const std::vector<std::uint8_t>& image, std::size_t at) {
  // The top byte is widened to 32 bits before its shift of 24, so a byte of 0x80 or more does not
  // shift into the sign bit of an int.
  return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | std::uint32_t(image[at + 3]) << 24;
}

// Only ElfException is caught, so any other exception leaves the test. A run that throws nothing
// gives "no exception", which no expected message matches.
std::string failure(const std::function<void()>& action) {
  try {
    action();
  } catch (const ElfException& e) {
    return e.what();
  }
  return "no exception";
}

void writeBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream is flushed and closed at the end of the statement, before anything reads
  // the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ElfReaderTest, ExceptionText) {
  EXPECT_STREQ(ElfException().what(), "ELF Exception");
  EXPECT_STREQ(ElfException("x").what(), "ELF Exception: x");
}

TEST(ElfReaderTest, SectionsAsTypedData) {
  const auto image = dataImage();
  const ElfReader reader(image.data(), image.size(), "mem");
  // Six bytes hold one whole int32, the first four characters read little-endian; the last two
  // bytes are dropped.
  EXPECT_EQ(reader.getData<std::int32_t>("six"), std::vector<std::int32_t>{0x64636261});
  EXPECT_EQ(reader.getData<double>("twenty"), (std::vector<double>{1.0, -2.0}));
  // The words 0 to 8 read back in groups of four with the first of each left out. 0..3 give
  // {1,2,3} and 4..7 give {5,6,7}, while the ninth word makes no whole group.
  EXPECT_EQ(reader.getLineMap(), (std::vector<ElfReader::LineMapEntry>{{1, 2, 3}, {5, 6, 7}}));
  // With no such section the result is address 0 and no words, not an exception.
  EXPECT_EQ(reader.getCode(), std::make_pair(0u, std::vector<std::uint32_t>{}));
  EXPECT_EQ(reader.getWaveform(), std::make_pair(0u, std::vector<std::uint16_t>{}));
  EXPECT_EQ(failure([&] { reader.getSection("x"); }), "ELF Exception: section 'x' not found");
  EXPECT_EQ(failure([&] { reader.getData<double>("x"); }), "ELF Exception: section 'x' not found");
}

TEST(ElfReaderTest, RefusesFilesThatAreNotElf32LittleEndian) {
  test::TempFolder dir;
  const std::string text = dir.file("text.txt"), shortFile = dir.file("short"), wide = dir.file("wide");
  writeBytes(text, "not an image\n");
  // Three bytes are too few to hold the four-byte magic.
  writeBytes(shortFile, "\x7f" "EL");
  std::string header64(64, '\0');
  // In the ELF ident the fifth byte, 2, marks the 64-bit class; isElfFile accepts the file, yet
  // the constructor refuses its format.
  header64.replace(0, 6, "\x7f" "ELF\x02\x01");
  writeBytes(wide, header64);

  EXPECT_FALSE(ElfReader::isElfFile(text));
  EXPECT_FALSE(ElfReader::isElfFile(shortFile));
  EXPECT_FALSE(ElfReader::isElfFile(dir.file("missing")));
  EXPECT_TRUE(ElfReader::isElfFile(wide));
  EXPECT_EQ(failure([&] { ElfReader{text}; }), "ELF Exception: '" + text + "' is not a valid ELF file");
  EXPECT_EQ(failure([&] { ElfReader{dir.file("missing")}; }),
            "ELF Exception: '" + dir.file("missing") + "' is not a valid ELF file");
  // Unlike the other messages, this one ends in a newline.
  EXPECT_EQ(failure([&] { ElfReader{wide}; }), "ELF Exception: Unsupported binary file format\n");
  const std::string empty = dir.file("empty");
  writeBytes(empty, "");
  EXPECT_FALSE(ElfReader::isElfFile(empty));
  EXPECT_EQ(failure([&] { ElfReader{empty}; }), "ELF Exception: '" + empty + "' is not a valid ELF file");
  // Magic and 32-bit class but no header behind them: refused as an unsupported format, not as a
  // non-ELF file.
  const std::string headerOnly = "\x7f" "ELF\x01\x01";  // 32-bit magic, no header behind it
  EXPECT_EQ(failure([&] { ElfReader(headerOnly.data(), headerOnly.size(), "m"); }),
            "ELF Exception: Unsupported binary file format\n");
}

// Every offset, size and index of a damaged image is caught before use.
TEST(ElfReaderTest, RefusesDamagedImages) {
  const auto good = dataImage();
  // Offset 32 of an ELF32 header holds the section header table's offset. Each header is 40 bytes,
  // with the name index at 0, the file offset at 16 and the size at 20.
  const std::uint32_t table = get32(good, 32);
  const auto sectionField = [table](std::size_t index, std::size_t field) { return table + 40 * index + field; };
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* message;
  };
  // Byte 46 is the low byte of the header entry size and byte 50 that of the name table index; the
  // good image has fewer than ten sections, so index 9 is out of range. An offset of 0xFFFFFFF0
  // plus the table's size wraps a 32-bit sum. Dropping the last byte cuts into the table, which
  // ends the file.
  const Case cases[] = {
      {"table beyond the end", [&](auto& im) { put32(im, 32, static_cast<std::uint32_t>(im.size())); },
       "section header table lies outside the file"},
      {"table offset wraps", [&](auto& im) { put32(im, 32, 0xFFFFFFF0u); },
       "section header table lies outside the file"},
      {"truncated", [&](auto& im) { im.resize(im.size() - 1); }, "section header table lies outside the file"},
      {"small entries", [&](auto& im) { im[46] = 20; }, "section header entries are too small"},
      {"name table index", [&](auto& im) { im[50] = 9; }, "section name table index is out of range"},
      {"section size", [&](auto& im) { put32(im, sectionField(2, 20), 0xFFFFFFFFu); }, "section 2 lies outside the file"},
      {"section offset", [&](auto& im) { put32(im, sectionField(3, 16), 0x7FFFFFFFu); }, "section 3 lies outside the file"},
      {"name index", [&](auto& im) { put32(im, sectionField(2, 0), 0x10000u); }, "section 2 has an invalid name"},
      {"unterminated names", [&](auto& im) { im[get32(im, sectionField(1, 16)) + get32(im, sectionField(1, 20)) - 1] = 'x'; },
       "has an invalid name"},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy of the good image, so no damage carries over to the next
    // case.
    auto image = good;
    c.damage(image);
    const std::string message = failure([&] { ElfReader(image.data(), image.size(), "img"); });
    // Messages are matched as substrings: first the prefix naming the image, then the cause. The
    // unterminated-names case expects no section number.
    EXPECT_NE(message.find("'img' is damaged: "), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
  }
}

TEST(ElfReaderTest, AFifoWithoutWriterIsNoImageAndDoesNotBlock) {
  test::TempFolder dir;
  const std::string fifo = dir.file("fifo");
  // Under POSIX, opening a FIFO for reading waits for a writer, so the test only ends if both
  // calls decline it without waiting.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ElfReader::isElfFile(fifo));
  EXPECT_EQ(failure([&] { ElfReader{fifo}; }), "ELF Exception: '" + fifo + "' is not a valid ELF file");
}

}  // namespace
}  // namespace vexor
