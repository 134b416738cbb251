#pragma once
// A scoped log record: open it with a severity, stream values into it, and it
// is handed to the logger when it goes out of scope:
//
//   logging::detail::LogRecord(logging::Severity::warning) << "Cannot load " << path;
//
// While logging is off (as it is unless a set-up switches it on) the record
// stays empty and streaming into it formats nothing. A Boost filesystem path
// is written quoted, a Boost error code as category:value (include their
// headers where you stream them).

#include "foundation/Severity.h"

#include <ostream>

namespace vexor::logging::detail {

class LogRecord {
 public:
  // Opens a record when logging is enabled and a sink accepts the severity.
  explicit LogRecord(Severity severity);
  // Hands an open record to the logger; never throws (a failing sink loses
  // the record).
  ~LogRecord();
  LogRecord(const LogRecord&) = delete;
  LogRecord& operator=(const LogRecord&) = delete;

  bool isOpen() const noexcept { return open_ != nullptr; }

  template <typename T>
  LogRecord& operator<<(const T& value) {
    if (open_ != nullptr) stream() << value;
    return *this;
  }

 private:
  struct Open;
  std::ostream& stream();

  Open* open_ = nullptr;  // owned; null while the record is empty
};

}  // namespace vexor::logging::detail
