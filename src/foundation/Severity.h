#pragma once
// The severity scale of log records, with its names.

#include <cstdint>
#include <iosfwd>
#include <string>

namespace vexor::logging {

enum class Severity : int32_t {
  trace = 0,
  debug = 1,
  info = 2,
  status = 3,
  warning = 4,
  error = 5,
  fatal = 6,
};

// The severity's name ("trace" ... "fatal"); empty for a value outside 0 to 6.
std::string toString(Severity severity);

// Writes the name; nothing for a value outside 0 to 6.
std::ostream& operator<<(std::ostream& out, Severity severity);

// Reads one word: a single digit 0 to 6, or a name exactly as toString gives
// it. Anything else sets the fail bit and leaves the target unchanged.
std::istream& operator>>(std::istream& in, Severity& severity);

}  // namespace vexor::logging
