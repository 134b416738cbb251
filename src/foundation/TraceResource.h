#pragma once
// The resource of a tracer provider: the attributes that tell a collector
// which service, and which tracing code, its spans come from.

#include "foundation/AttributeValue.h"
#include "foundation/EnvironmentVariables.h"

#include <functional>
#include <optional>
#include <string>

namespace vexor::tracing {

class TraceResource {
 public:
  using Lookup = EnvironmentVariables::Lookup;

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
  // An empty variable counts as unset. When no source names "service.name",
  // it comes last as "unknown_service".
  static Attributes create(const Attributes& attributes,
                           const Lookup& lookup = EnvironmentVariables::processEnvironment);
};

}  // namespace vexor::tracing
