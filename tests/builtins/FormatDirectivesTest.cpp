#include "builtins/FormatDirectives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vexor {
namespace {

TEST(FormatDirectivesTest, NumbersOfEveryDirectiveForm) {
  struct Case {
    const char* format;
    uint64_t largest;
  };
  const Case cases[] = {
      {"plain text 123456", 0},         // digits outside a directive are text
      {"%d123456 and %s99999", 0},      // after the conversion character too
      {"100%% of 5000", 0},             // a literal percent sign
      {"%3%", 3},                       // positional
      {"%2$-12.7f", 12},                // argument number, width, precision
      {"%.9000000f", 9000000},
      {"%1$999999999d", 999999999},
      {"%12345678901d", uint64_t{1} << 32},  // saturates instead of overflowing
      {"%|1$+07.3e|5000", 7},           // between pipes; the text after is text
      {"%|20T*|", 20},
      {"%5", 5},                        // unfinished: what was read still counts
      {"%", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDirectives(c.format).largestNumber(), c.largest) << c.format;
}

// Every number the formatter would parse is seen, whatever flags, argument
// number or pipes stand before it: a width or precision hidden behind a flag
// once reached the formatter unchecked.
TEST(FormatDirectivesTest, WidthAndPrecisionBehindEveryFlagAndPosition) {
  const std::string flags[] = {"", "'", "-", "=", "_", " ", "+", "0", "#", "_=", "-+ #'0"};
  const std::string positions[] = {"", "1$", "12$"};
  for (const std::string& flag : flags) {
    for (const std::string& position : positions) {
      for (int digits = 1; digits <= 22; ++digits) {
        const std::string number(static_cast<std::size_t>(digits), '7');
        const uint64_t value = digits <= 9 ? std::stoull(number) : uint64_t{1} << 32;  // saturated
        const uint64_t expected = std::max<uint64_t>(value, position == "12$" ? 12 : 1);
        for (const std::string& form : {"%" + position + flag + number + "d",
                                        "%" + position + flag + "." + number + "f",
                                        "%|" + position + flag + number + "|",
                                        "%" + position + flag + "3." + number + "e%%"}) {
          EXPECT_EQ(FormatDirectives(form).largestNumber(), expected) << form;
        }
      }
    }
  }
}

// What the formatter reads as no number, or never reaches, is not one.
TEST(FormatDirectivesTest, WhatIsNotANumber) {
  struct Case {
    const char* format;
    uint64_t largest;
  };
  const Case cases[] = {
      {"%I64d%I32d", 0},                // size modifiers
      {"%*.*f", 0},                     // widths from arguments (ignored)
      {"%5T9999", 5},                   // the tabulation's fill character, then text
      {"%|3%|99999", 3},                // an error: the formatter stops there
      {"%=%99999d", 0},                 // '%' as the type: the directive ends
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDirectives(c.format).largestNumber(), c.largest) << c.format;
}

// A tabulation's fill '%' shifts Boost's quick count of the '%' signs: where
// the full reading then finds more directives, Boost would write past the
// items it allocated.
TEST(FormatDirectivesTest, OverrunOfTheFormattersItems) {
  struct Case {
    const char* format;
    bool overruns;
  };
  const Case cases[] = {
      {"%T%%d", true},             // the quick count sees "%T" and "%%"
      {"%|T%|%%d", false},         // between pipes the fill counts as an item
      {"a%T%%d%T%%d", true},
      {"%T%%n%T%%d", true},        // "%n" takes no item, the next reuses it
      {"%T%", false},              // a lone '%' at the end: Boost refuses it first
      {"%T%%%d", false},           // the quick count sees "%T", "%%", "%d"
      {"%T%d", false},
      {"%Tx%%d", false},
      {"%1%%d%5$s%%", false},      // "%N%" counts once either way
      {"%n%n%d", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDirectives(c.format).overrunsFormatterItems(), c.overruns) << c.format;
  }
}

// Each "%%" outside a directive is an escape; a '%' a directive takes as
// its type or its fill is none.
TEST(FormatDirectivesTest, EscapesCounted) {
  struct Case {
    const char* format;
    uint64_t escapes;
  };
  const Case cases[] = {
      {"plain", 0}, {"%%", 1}, {"100%% of %d%%", 2}, {"%%%%%%", 3}, {"%%%d", 1},
      {"%=%%%", 1},  // the type '%' ends the directive, then one escape
      {"%T%%d", 0},  // the tabulation's fill, then a directive
      {"%", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDirectives(c.format).escapeCount(), c.escapes) << c.format;
}

// Text counts once; each directive its numbers plus the longest argument.
TEST(FormatDirectivesTest, LengthBound) {
  EXPECT_EQ(FormatDirectives("abc").lengthBound(1000), 3u);
  EXPECT_EQ(FormatDirectives("a%%b").lengthBound(0), 3u);
  EXPECT_EQ(FormatDirectives("x=%1% y=%10.3f").lengthBound(100), 5u + 14u + 200u);
  EXPECT_EQ(FormatDirectives("%1%").lengthBound(UINT64_MAX), UINT64_MAX);
}

}  // namespace
}  // namespace vexor
