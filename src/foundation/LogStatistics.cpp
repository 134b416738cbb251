/*
 * Turns log state into JSON and JSON into log records. getLogStatisticsJson reads the per-severity
 * counters of the current statistics sink while holding that sink's backend lock.
 * writeDebugLogJson checks the whole text before it opens a record, so malformed input logs
 * nothing. The try variants turn failures into a logged warning or a standard-error line.
 */
#include "foundation/LogStatistics.h"

#include "foundation/ForEachSeverity.h"
#include "foundation/LogRecord.h"
#include "foundation/StatisticsLoggerBackend.h"
#include "foundation/TimeUtils.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/json.hpp>

#include <iostream>

namespace vexor::logging {
namespace {

namespace json = boost::json;

// Wraps a JSON error code as a system_error, so describe reports it like a parse error.
[[noreturn]] void fail(json::error error) { throw boost::system::system_error(make_error_code(error)); }

// at throws std::out_of_range for a missing member; describe then falls back to what().
const json::value& member(const json::object& object, const char* name) { return object.at(name); }

int32_t severityOf(const json::object& entry) {
  boost::system::error_code error;
  // Fails for a non-number and for a number that does not fit int32_t exactly, such as 1.5 or
  // 3000000000.
  const auto severity = member(entry, "severity").to_number<int32_t>(error);
  if (error) throw boost::system::system_error(error);
  return severity;
}

const json::string& messageOf(const json::object& entry) {
  const auto& message = member(entry, "message");
  if (!message.is_string()) fail(json::error::not_string);
  return message.get_string();
}

// The description of a failure: a JSON error's own text, without the place
// in the library where it was raised.
std::string describe(const std::exception& e) {
  if (const auto* systemError = dynamic_cast<const boost::system::system_error*>(&e)) {
    return systemError->code().message();
  }
  return e.what();
}

}  // namespace

std::string getLogStatisticsJson() {
  const auto sink = detail::currentStatisticsSink();
  if (!sink) return {};
  // The backend stays locked until the function returns, so all counters come from one moment.
  const auto backend = sink->locked_backend();
  json::object counters;
  forEachSeverity([&](Severity severity, std::string_view name) { counters[name] = backend->counter(severity); });
  json::object statistics;
  // The same pattern as the sinks' logTimeFormat.
  statistics["timestamp"] = formatTime(boost::posix_time::microsec_clock::local_time(), "%Y-%m-%d %H:%M.%S.%f");
  statistics["counters"] = std::move(counters);
  return json::serialize(statistics);
}

void writeDebugLogJson(const std::string& text) {
  boost::system::error_code error;
  const json::value parsed = json::parse(text, error);
  if (error) throw boost::system::system_error(error);
  // For example, a top-level array or number is rejected here.
  if (!parsed.is_object()) fail(json::error::not_object);
  const auto& entry = parsed.get_object();
  const int32_t severity = severityOf(entry);
  const auto& message = messageOf(entry);
  // Both fields are checked before the record opens; an integer with no matching Severity is cast
  // as it is.
  detail::LogRecord record(static_cast<Severity>(severity));
  // The serialized form is quoted and escaped: the message a"b is logged as "a\"b".
  if (record.isOpen()) record << json::serialize(message);
}

void tryWriteDebugLogJson(const std::string& text) {
  try {
    writeDebugLogJson(text);
  } catch (const std::exception& e) {
    detail::LogRecord(Severity::warning) << "Failed to write debug log from JSON (" << describe(e) << ").";
  }
}

void tryToLogErrorMessage(const std::string& message) {
  try {
    // The log comes first; standard error gets the message whether or not this succeeded.
    detail::LogRecord(Severity::error) << message;
  } catch (...) {
    // The log could not take it; standard error still does.
  }
  std::cerr << message << std::endl;
}

}  // namespace vexor::logging
