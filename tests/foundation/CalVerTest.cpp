/*
 * Checks CalVer, a year.month.build version, and the functions around it. These read "a.b.c" text
 * into a VersionTriple, print it, test isSet, compare, and pack a version into a decimal or binary
 * 32-bit number and back.
 */
#include "foundation/CalVer.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

using namespace vexor;

namespace {
constexpr std::uint64_t maxNumber = std::numeric_limits<std::uint64_t>::max();
}  // namespace

TEST(CalVerTest, TextReadsUpToThreeNumbersOrNothing) {
  struct Row {
    const char* text;
    VersionTriple expected;
  };
  // Missing parts read as zero, "010" reads as 10, and one plus sign before a part is accepted.
  const Row rows[] = {
      {"23.010.12345", {23, 10, 12345}},
      {"24.4", {24, 4, 0}},
      {"24", {24, 0, 0}},
      {"24.4.7.9", {24, 4, 7}},
      {"24.4.7.x", {24, 4, 7}},  // parts after the third are not read
      {"+24.4.9", {24, 4, 9}},
      {"-1.0.0", {maxNumber, 0, 0}},  // negated modulo 2^64
      {"18446744073709551615.1.1", {maxNumber, 1, 1}},
      // Any part that does not read spoils the whole version.
      {"", {0, 0, 0}},
      {"24..4", {0, 0, 0}},
      {"24.x.4", {0, 0, 0}},
      {"24.4.", {0, 0, 0}},
      {".4.9", {0, 0, 0}},
      {"24. 4.9", {0, 0, 0}},
      {"24.4.9 ", {0, 0, 0}},
      {"24.+-4.9", {0, 0, 0}},
      {"24.4.+", {0, 0, 0}},
      {"18446744073709551616.1.1", {0, 0, 0}},  // beyond 64 bits
      {"24.4.0x9", {0, 0, 0}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(extractVersionTriple(row.text), row.expected) << '"' << row.text << '"';
    // The CalVer constructor reads each text exactly as extractVersionTriple does.
    EXPECT_EQ(CalVer(row.text).triple(), row.expected) << '"' << row.text << '"';
  }
}

TEST(CalVerTest, AccessorsTextAndSetTest) {
  const CalVer version("23.010.12345");
  EXPECT_EQ(version.year(), 23u);
  EXPECT_EQ(version.month(), 10u);
  EXPECT_EQ(version.build(), 12345u);
  EXPECT_EQ(toString(version), "23.10.12345");
  EXPECT_EQ(toString(VersionTriple{24, 4, 9}), "24.4.9");
  std::ostringstream out;
  out << CalVer(24, 4, 9);
  EXPECT_EQ(out.str(), "24.4.9");

  // A version is set when any of its three numbers is non-zero.
  EXPECT_FALSE(isSet(CalVer()));
  EXPECT_FALSE(isSet(VersionTriple{0, 0, 0}));
  EXPECT_TRUE(isSet(CalVer(0, 0, 1)));
  EXPECT_TRUE(isSet(VersionTriple{0, 1, 0}));
}

TEST(CalVerTest, OrderIsYearThenMonthThenBuild) {
  EXPECT_TRUE(CalVer(24, 4, 9) < CalVer(24, 10, 0));
  EXPECT_TRUE(CalVer(23, 12, 99999) < CalVer(24, 1, 0));
  EXPECT_TRUE(CalVer(24, 4, 8) < CalVer(24, 4, 9));
  EXPECT_FALSE(CalVer(24, 4, 9) < CalVer(24, 4, 9));
  EXPECT_FALSE(CalVer(24, 10, 0) < CalVer(24, 4, 9));
  EXPECT_TRUE(CalVer(24, 4, 9) == CalVer("24.04.9"));
  EXPECT_FALSE(CalVer(24, 4, 9) == CalVer(24, 4, 8));
}

TEST(CalVerTest, DecimalAndBinaryForms) {
  const CalVer version(23, 10, 12345);
  // Decimal form is year·10^7 + month·10^5 + build: 230000000 + 1000000 + 12345 = 231012345.
  EXPECT_EQ(asDecimal(version), 231012345u);
  EXPECT_EQ(fromDecimal(asDecimal(version)), version);
  // Binary form puts the year in the top byte, the month in the next and the build in the low 16
  // bits: 0x17 = 23, 0x0A = 10, 0x3039 = 12345.
  EXPECT_EQ(asBinary(version), 0x170A3039u);
  EXPECT_EQ(fromBinary(asBinary(version)), version);

  // Numbers too large for a form lose their excess without an error.
  const CalVer large(2024, 199, 1234567);
  // Each number is cut to its field: in decimal, 2024 becomes 24, 199 becomes 99 and 1234567
  // becomes 34567. In binary the fields keep 0xE8, 0xC7 and 0xD687.
  EXPECT_EQ(asDecimal(large), 249934567u);
  EXPECT_EQ(fromDecimal(asDecimal(large)), CalVer(24, 99, 34567));
  EXPECT_EQ(asBinary(large), 0xE8C7D687u);
  EXPECT_EQ(fromBinary(0xFFFFFFFFu), CalVer(255, 255, 65535));
  // 4294967295 splits as 429, 49 and 67295, and the year keeps its last two digits, 29.
  EXPECT_EQ(fromDecimal(std::numeric_limits<std::uint32_t>::max()), CalVer(29, 49, 67295));
}

TEST(CalVerTest, DecimalTextReadsLeadingNumber) {
  struct Row {
    const char* text;
    CalVer expected;
  };
  const Row rows[] = {
      {"", CalVer()},
      {"231012345", CalVer(23, 10, 12345)},
      {"  231012345", CalVer(23, 10, 12345)},
      {"+231012345", CalVer(23, 10, 12345)},
      {"12abc", CalVer(0, 0, 12)},
      {"4294967296", CalVer()},  // 2^32 wraps to 0
      {"4525979641", CalVer(23, 10, 12345)},  // 2^32 + 231012345
      {"-1", CalVer(29, 49, 67295)},  // 2^64 - 1, modulo 2^32
  };
  // Leading blanks and a plus sign are skipped, reading stops at the first non-digit, and the
  // value is reduced modulo 2^32.
  for (const auto& row : rows) {
    EXPECT_EQ(fromDecimal(std::string(row.text)), row.expected) << '"' << row.text << '"';
  }
}

TEST(CalVerTest, DecimalTextWithoutNumberFails) {
  // Each failure carries code 0x8000 and quotes the text.
  for (const std::string text : {"abc", " ", "-", "x12", "18446744073709551616"}) {
    try {
      fromDecimal(text);
      ADD_FAILURE() << '"' << text << "\" was read";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid revision '" + text + "'.");
      EXPECT_EQ(e.code().value(), 0x8000);
    }
  }
}
