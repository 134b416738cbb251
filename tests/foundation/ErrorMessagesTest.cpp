/*
 * Checks the error-message catalogue and its formatter. ErrorMessages::messages is an ordered map
 * keyed by ErrorMessageT, and errMsg looks texts up in it by id. ErrorMessages::format fills the
 * %N% placeholders of the looked-up text with its arguments in order. An id outside the map throws
 * std::out_of_range, and an argument count that does not match the placeholders throws
 * Boost.Format's own exceptions.
 */
#include "foundation/ErrorMessages.h"

#include <boost/format/exceptions.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace vexor;

namespace {

// Casts a plain number to the catalogue's key type, so tests can name ids as integers.
ErrorMessageT id(int number) { return static_cast<ErrorMessageT>(number); }

TEST(ErrorMessagesTest, CatalogueHoldsEveryNumberButTwo) {
  // The numbers 0 through 256 are 257 keys; leaving out the two checked absent below gives 255
  // entries.
  EXPECT_EQ(ErrorMessages::messages.size(), 255u);
  // begin and rbegin give the lowest and highest keys because the map is ordered by key.
  EXPECT_EQ(ErrorMessages::messages.begin()->first, id(0));
  EXPECT_EQ(ErrorMessages::messages.rbegin()->first, id(256));
  // Both counts must be zero, so neither 47 nor 53 is present.
  EXPECT_EQ(ErrorMessages::messages.count(id(47)) + ErrorMessages::messages.count(id(53)), 0u);
  // Spot checks of texts stored letter for letter.
  EXPECT_EQ(errMsg[id(29)], "case should only be called out of a switch statment");
  EXPECT_EQ(errMsg[id(176)], "tried to access uninitialized variable '%1%'");
  EXPECT_EQ(errMsg[id(256)], "unexpected error");
  EXPECT_EQ(errMsg[id(252)],
            "invalid waveform name encountered. Please make sure that the waveform name supplied "
            "contains only alphanumeric characters or underscores and does not start with a digit.");
}

// Each argument type goes through stream formatting: doubles show in the default
// six-significant-digit form, and shorts and unsigned longs print as plain numbers.
TEST(ErrorMessagesTest, FormatFillsPlaceholders) {
  struct Case {
    std::string actual;
    const char* expected;
  };
  // Results are computed while the table is built, so an exception here fails the whole test
  // instead of one row.
  const Case cases[] = {
      {ErrorMessages::format(id(52), "A", "B"), "constant 'A' is deprecated, please use B"},
      {ErrorMessages::format(id(28), 2.5, 3),
       "case should be a natural number, gets rounded from 2.5 to 3"},
      {ErrorMessages::format(id(5), 3000000000.0, 32), "value 3e+09 is out of range for 32 bits"},
      {ErrorMessages::format(id(5), 0.0000001, -7), "value 1e-07 is out of range for -7 bits"},
      {ErrorMessages::format(id(1), short{3}, static_cast<unsigned short>(2)),
       "opcode 3 register 2 not given"},
      {ErrorMessages::format(id(12), 5000ul, 4096u),
       "program is too large to fit into memory - has 5000 instructions, maximum is 4096"},
      {ErrorMessages::format(id(70), std::string("string"), "f", "x", "const"),
       "invalid argument type string in function 'f'; expects argument 'x' to be const"},
      {ErrorMessages::format(id(99), 7, 3, "rate"),
       "rate value 7 is larger than the maximum possible value 3, will be capped to 3"},
      // a value is never read as a format
      {ErrorMessages::format(id(113), "a%1%b.csv"), "Input file 'a%1%b.csv' does not exist"},
      {ErrorMessages::format(id(256)), "unexpected error"},
  };
  for (const Case& c : cases) {
    // Rows have no names, so the expected text labels any failure.
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(ErrorMessagesTest, Failures) {
  // 47 is a gap inside the range and 257 is past its end; both lookups throw.
  EXPECT_THROW(errMsg[id(47)], std::out_of_range);
  EXPECT_THROW(errMsg[id(257)], std::out_of_range);
  EXPECT_THROW(ErrorMessages::format(id(53)), std::out_of_range);
  // Id 12's text has two placeholders and gets one argument; id 41's text has fewer placeholders
  // than the one argument given.
  EXPECT_THROW(ErrorMessages::format(id(12), 5000), boost::io::too_few_args);
  EXPECT_THROW(ErrorMessages::format(id(41), 1), boost::io::too_many_args);
}

}  // namespace
