#pragma once
// Switching logging on and off. initLogs installs, on the logging core, a
// sink counting records per severity, a console sink on std::clog and, on
// request, a rotating file sink in the application's log folder; the console
// and file sinks filter by the console and file levels (foundation/Logger.h).

#include <string>

namespace vexor::logging {

// Sets logging up and switches it on. True when the console part started
// (a failed file part is reported on standard error and leaves the console
// on); false when it failed, with the reason on standard error. Files are
// named <appName>_YYYYMMDD_NNNNN.log and rotate at 1 MiB. Close before
// setting up again: a second set-up adds its sinks next to the old ones.
bool initLogs(const std::string& appName, const std::string& logPath, bool fileLogging, bool colour);
// File logging into the remembered log folder (getLogPathApplication), no
// colour.
bool initLogs(const std::string& appName);
// The same for the application "vxServer".
bool initLogs();

// Flushes and removes every sink and switches logging off.
void closeLogs();

// Names the calling thread in log lines (the first 15 bytes of the name); a
// thread keeps the first name it is given.
void setThreadName(const std::string& name);

// Remembers the log folder; while logging is on, logging restarts at once
// with file logging into it for the last application that logged to file.
void setLogPathApplication(const std::string& text);

namespace detail {

// Adds the attributes every record carries: "TimeStamp" (local time),
// "LineID" (from 0) and "ThreadID".
void addLoggerAttributes();

// Adds "ThreadName" for the calling thread unless it already has one.
void addThreadLoggerAttributes(const std::string& name);

// How often closeLogs has been registered to run at exit: once at most,
// however often file logging is started.
size_t closeLogsExitRegistrations();

}  // namespace detail
}  // namespace vexor::logging
