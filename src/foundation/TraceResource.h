#pragma once
// The resource of a tracer provider: the attributes that tell a collector
// which service, and which tracing code, its spans come from.

#include "foundation/AttributeValue.h"

#include <functional>
#include <optional>
#include <string>

namespace vexor::tracing {

class TraceResource {
 public:
  // A variable's value, or nothing when it is not set.
  using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

  // Four sources, each winning over the ones before it; every key comes
  // once, at the place where it is first named:
  // 1. "telemetry.sdk.language" "cpp", "telemetry.sdk.name" "opentelemetry"
  //    and "telemetry.sdk.version" this build's full version;
  // 2. OTEL_RESOURCE_ATTRIBUTES: "key=value" pairs joined by ",", blanks
  //    around key and value trimmed, values percent-encoded; a key named
  //    twice keeps its last value; an entry without "=" or without a key is
  //    left out with a warning that names the variable, never its value;
  // 3. OTEL_SERVICE_NAME, as "service.name";
  // 4. `attributes`, where a key given twice keeps its first value.
  // An empty variable counts as unset.
  static Attributes create(const Attributes& attributes, const Lookup& lookup = processEnvironment);

  static std::optional<std::string> processEnvironment(const std::string& name);
};

}  // namespace vexor::tracing
