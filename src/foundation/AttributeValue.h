#pragma once
// Values of span and resource attributes, and the ordered lists of key and
// value pairs that carry them.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vexor::tracing {

using AttributeValue = std::variant<bool, std::int64_t, double, std::string>;
using Attributes = std::vector<std::pair<std::string, AttributeValue>>;

}  // namespace vexor::tracing
