/*
 * Converts Severity values to and from their names through two fixed tables, one indexed by value
 * and one keyed by name, and checks every number against the size of the name table.
 */
#include "foundation/Severity.h"
#include "foundation/ForEachSeverity.h"

#include "foundation/Exception.h"

#include <array>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <unordered_map>

namespace vexor::logging {
namespace {

// Indexed by Severity, one name per enumerator.
const auto severityToNameMap = std::to_array<std::string>({"trace", "debug", "info", "status",
                                                           "warning", "error", "fatal"});
// Keeps the name array in step with the enumeration: a severity added past fatal without a name
// fails the build.
static_assert(std::tuple_size_v<decltype(severityToNameMap)> ==
              static_cast<std::size_t>(Severity::fatal) + 1);

const std::unordered_map<std::string, Severity> nameToSeverityMap = {
    {"trace", Severity::trace},     {"debug", Severity::debug}, {"info", Severity::info},
    {"status", Severity::status},   {"warning", Severity::warning}, {"error", Severity::error},
    {"fatal", Severity::fatal},
};

bool isValid(Severity severity) {
  const auto value = static_cast<int32_t>(severity);
  return value >= 0 && value < static_cast<int32_t>(severityToNameMap.size());
}

// Called only for one-character words, so a digit gives 0 to 9 and isValid rejects 7 to 9; a
// non-digit such as "x" makes stoi throw std::invalid_argument.
Severity toSeverityFromNumeral(const std::string& word) {
  const int value = std::stoi(word, nullptr, 10);
  const auto severity = static_cast<Severity>(value);
  if (!isValid(severity)) VX_THROW(std::out_of_range("Severity number is out of the valid range."));
  return severity;
}

Severity toSeverityFromName(const std::string& word) {
  const auto it = nameToSeverityMap.find(word);
  if (it == nameToSeverityMap.end()) VX_THROW(std::out_of_range("Unknown severity name."));
  return it->second;
}

}  // namespace

std::string toString(Severity severity) {
  return isValid(severity) ? severityToNameMap[static_cast<size_t>(severity)] : std::string();
}

std::ostream& operator<<(std::ostream& out, Severity severity) {
  if (isValid(severity)) out << severityToNameMap[static_cast<size_t>(severity)];
  return out;
}

std::istream& operator>>(std::istream& in, Severity& severity) {
  try {
    std::string word;
    in >> word;
    // A one-character word is read as a digit, anything longer as a name, so "5" and "error" both
    // give Severity::error; a failed read leaves the word empty, which the name table rejects.
    severity = word.size() == 1 ? toSeverityFromNumeral(word) : toSeverityFromName(word);
  } catch (const std::exception&) {
    // The stream sets the bit before it throws (when asked to); the throw is
    // dropped so that no exception leaves the operator.
    try {
      in.setstate(std::ios_base::failbit);
    } catch (const std::exception&) {
    }
  }
  return in;
}

void forEachSeverity(const std::function<void(Severity, std::string_view)>& function) {
  if (!function) VX_THROW(std::bad_function_call());
  // Visits all seven severities in ascending order, passing each with its name from the table.
  for (size_t i = 0; i < severityToNameMap.size(); ++i) {
    function(static_cast<Severity>(i), severityToNameMap[i]);
  }
}

}  // namespace vexor::logging
