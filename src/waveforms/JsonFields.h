#pragma once
// Typed reads of JSON members for the waveform and signal forms. Every
// mismatch throws boost::system::system_error carrying the JSON library's
// error code, whatever the library version would throw on its own.

#include <boost/json/value.hpp>
#include <boost/system/system_error.hpp>

#include <cstdint>
#include <string>

namespace vexor::detail {

[[noreturn]] inline void throwJsonError(boost::json::error code) {
  throw boost::system::system_error(boost::json::make_error_code(code));
}

inline const boost::json::object& jsonObject(const boost::json::value& json) {
  if (!json.is_object()) {
    throwJsonError(boost::json::error::not_object);
  }
  return json.get_object();
}

inline const boost::json::value& jsonMember(const boost::json::object& object, const char* key) {
  auto* member = object.if_contains(key);
  if (member == nullptr) {
    throwJsonError(boost::json::error::not_found);
  }
  return *member;
}

inline std::string jsonString(const boost::json::value& json) {
  if (!json.is_string()) {
    throwJsonError(boost::json::error::not_string);
  }
  return std::string(json.get_string());
}

inline bool jsonBool(const boost::json::value& json) {
  if (!json.is_bool()) {
    throwJsonError(boost::json::error::not_bool);
  }
  return json.get_bool();
}

inline const boost::json::array& jsonArray(const boost::json::value& json) {
  if (!json.is_array()) {
    throwJsonError(boost::json::error::not_array);
  }
  return json.get_array();
}

// A number that converts exactly to an unsigned 64-bit integer: unsigned,
// non-negative signed, or an integral double below 2^64.
inline uint64_t jsonUnsigned(const boost::json::value& json) {
  boost::json::error_code ec;
  auto result = json.to_number<uint64_t>(ec);
  if (ec) {
    throw boost::system::system_error(ec);
  }
  return result;
}

// The JSON library's signed integer kind only; doubles are refused.
inline int64_t jsonSigned(const boost::json::value& json) {
  if (!json.is_int64()) {
    throwJsonError(json.is_number() ? boost::json::error::not_exact
                                    : boost::json::error::not_number);
  }
  return json.get_int64();
}

// Any number, as double.
inline double jsonDouble(const boost::json::value& json) {
  boost::json::error_code ec;
  auto result = json.to_number<double>(ec);
  if (ec) {
    throw boost::system::system_error(ec);
  }
  return result;
}

}  // namespace vexor::detail
