#pragma once
// Settings a host passes through the environment, as the tracing variables
// write them: a variable read through a lookup that tests replace, and lists
// of "key=value" pairs joined by "," (headers, resource attributes).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexor {

class EnvironmentVariables {
 public:
  // A variable's value, or nothing when it is not set.
  using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

  static std::optional<std::string> processEnvironment(const std::string& name);

  // The text without blanks and tabs at either end.
  static std::string_view trimmed(std::string_view text);

  // The pairs of a "key=value,key=value" list, in order: key and value
  // trimmed, the value percent-decoded. Empty entries are skipped; an entry
  // without "=" or without a key is left out and sets `malformed`.
  static std::vector<std::pair<std::string, std::string>> keyValuePairs(std::string_view text, bool& malformed);
};

}  // namespace vexor
