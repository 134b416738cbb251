/*
 * Implements the checked JSON reads: each reader tests the value's kind and throws
 * boost::system::system_error on a mismatch. It uses the JSON library's own error codes where they
 * exist, and a local category for a missing key or a value that is not the signed integer kind.
 */
#include "foundation/JsonFields.h"

#include <boost/json/value.hpp>
#include <boost/system/system_error.hpp>

namespace vexor::detail {
namespace {

class JsonFieldCategory : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "json"; }
  std::string message(int code) const override {
    // A code outside the enum falls through the switch to the generic text below.
    switch (static_cast<JsonFieldError>(code)) {
      case JsonFieldError::outOfRange: return "out of range";
      case JsonFieldError::notInt64: return "value is not a std::int64_t number";
    }
    return "unknown JSON field error";
  }
};

// 2^64, the first double that an unsigned 64-bit integer cannot hold. The
// library's own conversion lets it through its range test and then casts it,
// which is undefined; doubles are checked against it before converting.
constexpr double kTwoTo64 = 18446744073709551616.0;

}  // namespace

const boost::system::error_category& jsonFieldCategory() {
  static const JsonFieldCategory category;
  return category;
}

void throwJsonError(boost::json::error code) {
  throw boost::system::system_error(boost::json::make_error_code(code));
}

void throwJsonError(JsonFieldError code) {
  throw boost::system::system_error(static_cast<int>(code), jsonFieldCategory());
}

const boost::json::object& jsonObject(const boost::json::value& json) {
  if (!json.is_object()) throwJsonError(boost::json::error::not_object);
  return json.get_object();
}

const boost::json::value& jsonMember(const boost::json::object& object, const char* key) {
  const auto* member = object.if_contains(key);
  if (member == nullptr) throwJsonError(JsonFieldError::outOfRange);
  return *member;
}

std::string jsonString(const boost::json::value& json) {
  if (!json.is_string()) throwJsonError(boost::json::error::not_string);
  return std::string(json.get_string());
}

bool jsonBool(const boost::json::value& json) {
  if (!json.is_bool()) throwJsonError(boost::json::error::not_bool);
  return json.get_bool();
}

const boost::json::array& jsonArray(const boost::json::value& json) {
  if (!json.is_array()) throwJsonError(boost::json::error::not_array);
  return json.get_array();
}

uint64_t jsonUnsigned(const boost::json::value& json) {
  // The negated test also refuses NaN, because every comparison with NaN is false. So 1e20 is
  // refused here, while 3.0 goes on to the library's conversion.
  if (json.is_double() && !(json.get_double() < kTwoTo64)) {
    throwJsonError(boost::json::error::not_exact);
  }
  boost::json::error_code ec;
  const auto result = json.to_number<uint64_t>(ec);
  // The library's code is rethrown as it stands, so the message is the library's text.
  if (ec) throw boost::system::system_error(ec);
  return result;
}

int64_t jsonSigned(const boost::json::value& json) {
  // No conversion is tried, so a double such as 2.0 fails even though it is integral.
  if (!json.is_int64()) throwJsonError(JsonFieldError::notInt64);
  return json.get_int64();
}

double jsonDouble(const boost::json::value& json) {
  boost::json::error_code ec;
  // Any value that is not a number makes the conversion set an error code, which is rethrown
  // below.
  const auto result = json.to_number<double>(ec);
  if (ec) throw boost::system::system_error(ec);
  return result;
}

}  // namespace vexor::detail
