#pragma once
// Time-stamp formatting for listing banners, folder names and log statistics.

#include <string>

namespace boost::posix_time {
class ptime;
}

namespace vexor {

// Formats a time point with a date-time time-facet format ("%Y%m%d", "%H:%M:%S",
// "%f" for microseconds ...). Special time points print as "not-a-date-time",
// "-infinity" or "+infinity".
std::string formatTime(const boost::posix_time::ptime& time, const char* format);
std::string formatTime(const boost::posix_time::ptime& time, const std::string& format);

// Compact: "%Y%m%d_%H%M%S" (20240412_153012); readable: "%Y/%m/%d %H:%M:%S".
std::string formatTime(const boost::posix_time::ptime& time, bool compact);

// Seconds since 1970-01-01 00:00:00 UTC, formatted as UTC or, when `local` is
// set, as local wall-clock time of the process's time zone. Local conversion of
// a time before 1970 fails with the date-time library's range error; a time
// outside the years 1400 to 9999 fails with its year range error.
std::string formatTime(long seconds, bool compact, bool local);

}  // namespace vexor
