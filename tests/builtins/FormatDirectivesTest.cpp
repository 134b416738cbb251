#include "builtins/FormatDirectives.h"

#include <gtest/gtest.h>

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

// Text counts once; each directive its numbers plus the longest argument.
TEST(FormatDirectivesTest, LengthBound) {
  EXPECT_EQ(FormatDirectives("abc").lengthBound(1000), 3u);
  EXPECT_EQ(FormatDirectives("a%%b").lengthBound(0), 3u);
  EXPECT_EQ(FormatDirectives("x=%1% y=%10.3f").lengthBound(100), 5u + 14u + 200u);
  EXPECT_EQ(FormatDirectives("%1%").lengthBound(UINT64_MAX), UINT64_MAX);
}

}  // namespace
}  // namespace vexor
