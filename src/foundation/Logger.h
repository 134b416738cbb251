#pragma once
// The process-wide logging state: the logging core and the level settings the
// sinks filter by. Logging stays off until a set-up switches the core on;
// components write through LogRecord (foundation/LogRecord.h) and need not
// include this header.

#include "foundation/Severity.h"

#include <boost/log/core/core.hpp>

#include <string>

namespace vexor::logging {

// The one logging core of the process.
boost::log::core_ptr getLogger();

// Whether the logging core currently accepts records.
bool isEnabled();

// The general level and the levels of the console and file sinks; all start
// at `status`. setLogLevel sets all three.
void setLogLevel(Severity severity);
void setLogLevelConsole(Severity severity);
void setLogLevelFile(Severity severity);
Severity getLogLevel();
Severity getLogLevelConsole();
Severity getLogLevelFile();

// Sets the general level for its lifetime and restores the previous one at its
// end. While it lives, level setters and other ScopedLogLevelChange objects on
// other threads wait; the owning thread must not call them (not re-entrant).
class ScopedLogLevelChange {
 public:
  explicit ScopedLogLevelChange(Severity severity);
  ~ScopedLogLevelChange();
  ScopedLogLevelChange(const ScopedLogLevelChange&) = delete;
  ScopedLogLevelChange& operator=(const ScopedLogLevelChange&) = delete;

 private:
  Severity previous_;
};

namespace detail {
// The application name and the log path argument of the last successful
// start of file logging; empty before one. The log history reads them to
// find that application's log files again.
std::string lastAppName();
std::string lastLogPath();
void rememberFileLoggingStart(const std::string& appName, const std::string& logPath);

// Switches the core off unless a set-up has already configured it. Runs at
// load time and again, at no extra cost, when the first record is opened, so
// that the order of static initialisation cannot leave the core on.
void initialiseLogging() noexcept;
}  // namespace detail

}  // namespace vexor::logging
