#pragma once
// Checked reads of JSON members, shared by every JSON form the compiler reads
// back (waveforms, signals, program-flow nodes, play configurations). Every
// mismatch throws boost::system::system_error whose message is the JSON
// library's text for the problem, so all forms fail alike.

#include <boost/json/error.hpp>
#include <boost/json/fwd.hpp>
#include <boost/system/error_category.hpp>

#include <cstdint>
#include <string>

namespace vexor::detail {

// The two failures this release of the JSON library reports without an
// error code of its own (a missing key, a value that is not the library's
// signed integer kind). They carry the messages that later releases of the
// library give them.
enum class JsonFieldError { outOfRange = 1, notInt64 = 2 };

const boost::system::error_category& jsonFieldCategory();

[[noreturn]] void throwJsonError(boost::json::error code);
[[noreturn]] void throwJsonError(JsonFieldError code);

const boost::json::object& jsonObject(const boost::json::value& json);
// A missing key fails with "out of range".
const boost::json::value& jsonMember(const boost::json::object& object, const char* key);
std::string jsonString(const boost::json::value& json);
bool jsonBool(const boost::json::value& json);
const boost::json::array& jsonArray(const boost::json::value& json);

// A number that converts exactly to an unsigned 64-bit integer: unsigned,
// non-negative signed, or an integral double below 2^64.
uint64_t jsonUnsigned(const boost::json::value& json);

// The JSON library's signed integer kind only: an unsigned integer beyond
// it, a double or anything else fails with "value is not a std::int64_t
// number".
int64_t jsonSigned(const boost::json::value& json);

// Any number, as double.
double jsonDouble(const boost::json::value& json);

}  // namespace vexor::detail
