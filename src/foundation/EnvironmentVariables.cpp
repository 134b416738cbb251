/*
 * Reads process environment variables and splits comma-joined "key=value" lists into trimmed,
 * percent-decoded pairs. keyValuePairs trims each entry and both sides of its first "=", and
 * records bad entries through the caller's flag instead of stopping.
 */
#include "foundation/EnvironmentVariables.h"

#include "foundation/EscapeUtils.h"

#include <cstdlib>

namespace vexor {

std::optional<std::string> EnvironmentVariables::processEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string_view EnvironmentVariables::trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // For " a b\t", first is 1 and the last non-blank is at 3, so the length is 3 and the result is
  // "a b"; the all-blank case returned above, so find_last_not_of cannot give npos here.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// `malformed` is only ever set, never cleared, so the caller must initialise it.
std::vector<std::pair<std::string, std::string>> EnvironmentVariables::keyValuePairs(std::string_view text,
                                                                                    bool& malformed) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view entry = trimmed(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (entry.empty()) continue;
    const auto equals = entry.find('=');
    // An entry without "=" gets an empty key and so counts as malformed; the value starts after
    // the first "=", so "a=b=c" gives key "a" and value "b=c".
    const std::string_view key = equals == std::string_view::npos ? std::string_view() : trimmed(entry.substr(0, equals));
    if (key.empty()) {
      malformed = true;
      continue;
    }
    pairs.emplace_back(std::string(key), queryToLink(std::string(trimmed(entry.substr(equals + 1)))));
  }
  return pairs;
}

}  // namespace vexor
