/*
 * Table-driven checks of the text helpers: null-safe string conversion, bounded copies into byte
 * buffers, lookup in comma lists, unit replacement in labels, UTF-8 validation, truncation and
 * repair, file name sanitizing, and superscript and subscript output as HTML entities. Each row
 * runs through one function, and its input is streamed with a failed expectation so the failing
 * case can be found.
 */
#include "foundation/TextUtils.h"

#include <boost/regex/pattern_except.hpp>

#include <gtest/gtest.h>

#include <array>

using namespace vexor;

TEST(TextUtilsTest, CheckedStringAndRawByteArray) {
  EXPECT_EQ(toCheckedString(nullptr), "");
  EXPECT_EQ(toCheckedString("abc"), "abc");

  struct Row {
    const char* text;
    size_t size;
    const char* written;  // the bytes written, terminating zero included
    bool fitted;
  };
  // A text that does not fit is cut, and a terminating zero is written after what was kept; the
  // result reports whether the whole text fitted.
  const Row rows[] = {
      {"abc", 4, "abc", true}, {"abc", 3, "ab", false}, {"abc", 1, "", false}, {"", 1, "", false}, {"", 2, "", true},
  };
  // Filling with '#' shows that nothing is written past the terminating zero or past the span;
  // eight bytes cover the largest size, 4, plus the slot checked beyond it.
  for (const auto& row : rows) {
    std::array<unsigned char, 8> buffer;
    buffer.fill('#');
    EXPECT_EQ(toRawByteArray(row.text, std::span(buffer.data(), row.size)), row.fitted) << row.text << row.size;
    const std::string written(row.written);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + written.size()), written);
    EXPECT_EQ(buffer[written.size()], 0);
    EXPECT_EQ(buffer[row.size], '#');  // nothing beyond the buffer
  }
  // A zero-size span has no room even for the terminating zero, so nothing is written and the call
  // reports false.
  std::array<unsigned char, 1> untouched = {'#'};
  EXPECT_FALSE(toRawByteArray("abc", std::span(untouched.data(), 0)));
  EXPECT_EQ(untouched[0], '#');
}

TEST(TextUtilsTest, IsInList) {
  struct Row {
    const char* list;
    const char* item;
    bool expected;
  };
  // List entries are trimmed and compared without case, but the item is not trimmed; only commas
  // separate entries, and a blank entry matches the empty item while an empty one between two
  // commas does not.
  const Row rows[] = {
      {" Foo , bar", "FOO", true}, {" Foo , bar", "bar", true}, {"foo", " foo", false}, {"a,,b", "", false},
      {"a, ,b", "", true},         {"", "a", false},            {"ab", "a", false},       {"a;b", "a", false},
  };
  for (const auto& row : rows) EXPECT_EQ(isInList(row.list, row.item), row.expected) << row.list << '|' << row.item;
}

TEST(TextUtilsTest, ReplaceUnit) {
  struct Row {
    const char* label;
    const char* unit;
    const char* newUnit;
    const char* expected;
  };
  // Only the first "(unit)" group is replaced, with or without a space before it; trailing
  // bracketed indices are dropped; a label without the unit gets " (newUnit)" appended.
  const Row rows[] = {
      {"Amplitude (V)", "V", "mV", "Amplitude (mV)"},
      {"Amplitude(V) [2]", "V", "mV", "Amplitude (mV)"},
      {"A (V) B (V)", "V", "mV", "A (mV) B (V)"},
      {"Frequency [1] [2]", "Hz", "kHz", "Frequency (kHz)"},
      {"Gain", "dB", "dB", "Gain (dB)"},
      {"(V)", "V", "mV", " (mV)"},
      {"Rate (1/s)", "1/s", "Hz", "Rate (Hz)"},
      {"Level (.*)", ".*", "V", "Level (V)"},  // the old unit is taken literally
      {"Level (x)", ".*", "V", "Level (x) (V)"},
      {"Price (EUR)", "EUR", "$1", "Price ($1)"},  // the new unit is taken literally too
      {"Price (EUR) [3]", "EUR", "\\1$&", "Price (\\1$&)"},
      {"Price", "EUR", "$0", "Price ($0)"},
  };
  for (const auto& row : rows) EXPECT_EQ(replaceUnit(row.label, row.unit, row.newUnit), row.expected) << row.label;
  // An old unit containing \E is not taken literally: the call throws boost::regex_error.
  EXPECT_THROW(replaceUnit("a (b)", "\\E(", "c"), boost::regex_error);
}

TEST(TextUtilsTest, Utf8AndAscii) {
  const std::pair<std::string, bool> rows[] = {
      {"", true},          {"plain", true},    {"\xC3\xA9", true},  {"\xC0\x80", true},
      {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true}, {"\xA9", false}, {"a\xC3", false},
      {"\xC3\x41", false}, {"\xF8", false},    {"\xE2\x82", false},
  };
  for (const auto& [text, valid] : rows) EXPECT_EQ(isValidUtf8(text), valid) << text.size();
  const std::string text = "a\xC3\xA9";
  // The iterator form checks only the given range: stopping after the lead byte of the two-byte
  // character makes it invalid.
  EXPECT_TRUE(isValidUtf8(text.begin(), text.begin() + 1));
  EXPECT_FALSE(isValidUtf8(text.begin(), text.begin() + 2));
  EXPECT_TRUE(isPureAscii(""));
  // 0x7F still counts as ASCII; only bytes above it do not.
  EXPECT_TRUE(isPureAscii("abc~\x7F"));
  EXPECT_FALSE(isPureAscii("\xC3\xA9"));
}

TEST(TextUtilsTest, TruncateUtf8Safe) {
  struct Row {
    std::string text;
    size_t limit;
    std::string expected;
  };
  // The cut never splits a character: a limit inside a multibyte sequence backs up to its lead
  // byte, so limits 3 and 4 on the four-byte character both give "x".
  const Row rows[] = {
      {"a\xC3\xA9", 2, "a"},
      {"a\xC3\xA9", 3, "a\xC3\xA9"},
      {"a\xC3\xA9", 9, "a\xC3\xA9"},
      {"\xC3\xA9!", 2, "\xC3\xA9"},
      {"\x80\x80\x80\x80", 2, "\x80\x80"},  // continuation bytes only
      {"abc", 0, ""},
      {"x\xF0\x9F\x98\x80", 3, "x"},
      {"x\xF0\x9F\x98\x80", 4, "x"},
      {"\xF8\x80\x80", 2, "\xF8\x80"},      // no lead byte: cut at the limit
      {"abcdef", 3, "abc"},
  };
  for (const auto& row : rows) {
    std::string text = row.text;
    truncateUtf8Safe(text, row.limit);
    EXPECT_EQ(text, row.expected) << row.limit;
  }
}

// Each maximal ill-formed subpart becomes one U+FFFD, as a strict decoder
// with replacement sees it; well-formed text is left alone.
TEST(TextUtilsTest, ReplaceInvalidUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> rows[] = {
      {"", ""},
      {"plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\xC3", "a" + fffd},                        // a character cut in half
      {"\xC3" "b", fffd + "b"},
      {"\xE2\x82!", fffd + "!"},                    // one subpart, one replacement
      {"\xC0\x80", fffd + fffd},                    // overlong
      {"\xE0\x80\x80", fffd + fffd + fffd},          // overlong three-byte form
      {"\xED\xA0\x80", fffd + fffd + fffd},          // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xF0\x9F\x98", fffd},
      {"\x80\xFF", fffd + fffd},
  };
  // Every repaired string must also pass isValidUtf8.
  for (const auto& [text, expected] : rows) {
    std::string repaired = text;
    replaceInvalidUtf8(repaired);
    EXPECT_EQ(repaired, expected) << text.size();
    EXPECT_TRUE(isValidUtf8(repaired));
  }
}

TEST(TextUtilsTest, SanitizeFilenames) {
  // Slashes, backslashes, colons, quotes and wildcard characters are removed, and "." or ".." left
  // alone becomes empty, while "...", "..x" and angle brackets stay.
  const std::pair<std::string, std::string> plain[] = {
      {"../a/b:c*?|.txt", "abc.txt"}, {"<x>", "<x>"}, {"..././", ""}, {"a\\b\"c", "abc"}, {"..\\x", "x"},
      {"..", ""}, {".", ""}, {"...", "..."}, {"..:", ""}, {"/./", ""}, {"..x", "..x"},
  };
  for (auto [name, expected] : plain) {
    sanitizeFilename(name);
    EXPECT_EQ(name, expected);
  }
  // Only COM1 to COM9 and PRN, in any case, are removed, and only as the whole stem before at most
  // one extension; COM0, COM10, LPT1, CON and names with more dots stay.
  const std::pair<std::string, std::string> reserved[] = {
      {"COM1.txt", ".txt"}, {"prn", ""},      {"com9.log", ".log"},       {"COM10.txt", "COM10.txt"},
      {"LPT1", "LPT1"},     {"CON", "CON"},   {"prn.tar.gz", "prn.tar.gz"}, {"a/COM1.txt", "aCOM1.txt"},
      {"COM0", "COM0"},     {"PRN.", ""},     {"com1..", "com1.."},            {"..", ""},
  };
  for (auto [name, expected] : reserved) {
    sanitizeInvalidFilename(name);
    EXPECT_EQ(name, expected);
  }
}

TEST(TextUtilsTest, SuperscriptAndSubscript) {
  // The sign, the digits and "." become superscript entities; "e" and "," are dropped.
  EXPECT_EQ(toSuperscript("-1.5e3"), "&#8315;&#185;&#183;&#8309;&#179;");
  EXPECT_EQ(toSuperscript("1,5"), "&#185;&#8309;");
  EXPECT_EQ(toSuperscript("+0246789"), "&#8314;&#8304;&#178;&#8308;&#8310;&#8311;&#8312;&#8313;");
  // Subscripts keep digits only: the minus sign and other characters are dropped.
  EXPECT_EQ(toSubscript(-12L), "&#8321;&#8322;");
  EXPECT_EQ(toSubscript("x0-9"), "&#8320;&#8329;");
}
