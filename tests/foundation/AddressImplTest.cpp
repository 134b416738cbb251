/*
 * Checks that AddressImpl<unsigned> acts as its plain unsigned value in streams, arithmetic,
 * comparison and JSON conversion.
 */
#include "foundation/AddressImpl.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

namespace vexor {
namespace {

TEST(AddressImplTest, StreamsAsOneUnsignedDecimalPiece) {
  std::ostringstream out;
  // std::hex is ignored, but the width of 12 still pads the ten digits with two spaces.
  out << std::hex << std::setw(12) << AddressImpl<unsigned>(4000000000u);
  EXPECT_EQ(out.str(), "  4000000000");
}

TEST(AddressImplTest, ArithmeticActsOnTheValue) {
  AddressImpl<unsigned> a = 0xFFFFFFF0u;
  a += 16;
  EXPECT_EQ(a, 0u);  // unsigned 32-bit wrap
  a = 100u;
  EXPECT_EQ(a - 40u, 60u);
  EXPECT_LT(a, AddressImpl<unsigned>(101u));
}

TEST(AddressImplTest, JsonIsAnUnsignedInteger) {
  EXPECT_EQ(boost::json::value_from(AddressImpl<unsigned>(4000000016u)),
            boost::json::value(4000000016u));
  EXPECT_EQ(boost::json::value_to<AddressImpl<unsigned>>(boost::json::value(7)), 7u);
  // -1 is negative, 4294967296 is 2^32 and so out of range, and "7" is a string; each conversion
  // throws.
  for (const boost::json::value& bad :
       {boost::json::value(-1), boost::json::value(4294967296ull), boost::json::value("7")}) {
    EXPECT_ANY_THROW(boost::json::value_to<AddressImpl<unsigned>>(bad)) << bad;
  }
}

}  // namespace
}  // namespace vexor
