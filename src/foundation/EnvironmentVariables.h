#pragma once
// Settings a host passes through the environment, as the tracing variables
// write them: a variable read through a lookup that tests replace, and lists
// of "key=value" pairs joined by "," (headers, resource attributes).

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

  // Sets a key's value in a list of pairs, in place where the key is there
  // already: a key named twice keeps its last value and its first place.
  template <class Value>
  static void put(std::vector<std::pair<std::string, Value>>& pairs, std::string key,
                  std::type_identity_t<Value> value) {
    const auto same =
        std::find_if(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == key; });
    if (same != pairs.end()) {
      same->second = std::move(value);
    } else {
      pairs.emplace_back(std::move(key), std::move(value));
    }
  }
};

}  // namespace vexor
