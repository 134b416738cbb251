/*
 * Tests the jsonX readers over boost::json values. Each wrong kind, missing key or inexact number
 * must throw boost::system::system_error carrying the expected library message. jsonUnsigned must
 * also accept integers and doubles that equal a uint64 exactly. The failure helper turns a read
 * into its error message, so one table of cases drives all the error checks.
 */
#include "foundation/JsonFields.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vexor::detail {
namespace {

// The message of the error a read throws; "" when it succeeds.
std::string failure(const std::function<void()>& read) {
  try {
    read();
  } catch (const boost::system::system_error& e) {
    return e.code().message();
  }
  return "";
}

TEST(JsonFieldsTest, ReadersRefuseOtherKindsWithTheLibraryTexts) {
  const boost::json::value v = boost::json::parse(
      R"({"s": "x", "b": true, "a": [], "i": -3, "u": 18446744073709551615,
          "d": 5.0, "f": 5.5, "big": 18446744073709551616.0, "huge": 1e300})");
  const auto& o = v.get_object();
  struct Case {
    const char* what;
    std::function<void()> read;
    const char* message;
  };
  // Each row names the case for the failure output, the read to run and the exact message
  // expected. For jsonUnsigned, numbers that cannot be a uint64 (negative, fractional, 2^64 or
  // larger) give "not exact", while non-numbers give "not a number".
  const Case cases[] = {
      {"array as object", [&] { jsonObject(o.at("a")); }, "value is not an object"},
      {"missing key", [&] { jsonMember(o, "nope"); }, "out of range"},
      {"number as string", [&] { jsonString(o.at("i")); }, "value is not a string"},
      {"string as bool", [&] { jsonBool(o.at("s")); }, "value is not boolean"},
      {"object as array", [&] { jsonArray(v); }, "value is not an array"},
      {"negative unsigned", [&] { jsonUnsigned(o.at("i")); }, "not exact"},
      {"fraction", [&] { jsonUnsigned(o.at("f")); }, "not exact"},
      {"2^64 as double", [&] { jsonUnsigned(o.at("big")); }, "not exact"},
      {"1e300", [&] { jsonUnsigned(o.at("huge")); }, "not exact"},
      {"string as number", [&] { jsonUnsigned(o.at("s")); }, "not a number"},
      {"double as signed", [&] { jsonSigned(o.at("d")); }, "value is not a std::int64_t number"},
      {"uint64 as signed", [&] { jsonSigned(o.at("u")); }, "value is not a std::int64_t number"},
      {"string as signed", [&] { jsonSigned(o.at("s")); }, "value is not a std::int64_t number"},
      {"bool as double", [&] { jsonDouble(o.at("b")); }, "not a number"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.read), c.message) << c.what;
}

TEST(JsonFieldsTest, UnsignedTakesEveryExactForm) {
  const boost::json::value v = boost::json::parse(
      R"([7, 18446744073709551615, 5.0, 18446744073709549568.0])");
  const auto& a = v.get_array();
  EXPECT_EQ(jsonUnsigned(a[0]), 7u);
  // 18446744073709551615 is 2^64 - 1, the uint64 maximum, which the parser keeps as an unsigned
  // integer rather than a double.
  EXPECT_EQ(jsonUnsigned(a[1]), 18446744073709551615u);
  EXPECT_EQ(jsonUnsigned(a[2]), 5u);
  EXPECT_EQ(jsonUnsigned(a[3]), 18446744073709549568u);  // the largest double below 2^64
  EXPECT_EQ(jsonSigned(a[0]), 7);
}

}  // namespace
}  // namespace vexor::detail
