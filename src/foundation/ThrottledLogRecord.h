#pragma once
// A scoped log record whose text reaches the logger only when its throttle
// lets the text pass:
//
//   logging::detail::ThrottledLogRecord(logging::Severity::warning, 10) << "Queue full";
//
// logs "Queue full" at most once in any 10 seconds. The throttle is asked
// before the logger, so a text is remembered even while logging is off.

#include "foundation/LoggerThrottle.h"
#include "foundation/Severity.h"

#include <sstream>

namespace vexor::logging::detail {

class ThrottledLogRecord {
 public:
  ThrottledLogRecord(Severity severity, int64_t durationSeconds) : severity_(severity), throttle_(durationSeconds) {}
  // Hands the text to the logger if the throttle lets it pass; never throws.
  ~ThrottledLogRecord();
  ThrottledLogRecord(const ThrottledLogRecord&) = delete;
  ThrottledLogRecord& operator=(const ThrottledLogRecord&) = delete;

  template <typename T>
  ThrottledLogRecord& operator<<(const T& value) {
    text_ << value;
    return *this;
  }

 private:
  Severity severity_;
  std::ostringstream text_;
  LoggerThrottle throttle_;
};

}  // namespace vexor::logging::detail
