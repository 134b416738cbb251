/*
 * Builds a tracer provider's resource by layering the SDK's own attributes, two environment
 * variables read through the lookup, and the caller's attributes, each layer put over the ones
 * before it; a service name is added last only when no layer set one.
 */
#include "foundation/TraceResource.h"

#include "foundation/EnvironmentVariables.h"
#include "foundation/LogRecord.h"
#include "foundation/TessoraVersion.h"

#include <algorithm>
#include <string_view>

namespace vexor::tracing {
namespace {

constexpr std::string_view attributesVariable = "OTEL_RESOURCE_ATTRIBUTES";
constexpr std::string_view serviceNameVariable = "OTEL_SERVICE_NAME";

std::optional<std::string> read(const TraceResource::Lookup& lookup, std::string_view name) {
  auto value = lookup(std::string(name));
  // An empty value is treated like an unset variable, so an empty OTEL_SERVICE_NAME cannot
  // overwrite a service name given by OTEL_RESOURCE_ATTRIBUTES.
  if (value && value->empty()) return std::nullopt;
  return value;
}

void addFromVariable(std::string_view text, Attributes& attributes) {
  bool malformed = false;
  for (auto& [key, value] : EnvironmentVariables::keyValuePairs(text, malformed)) {
    EnvironmentVariables::put(attributes, std::move(key), std::move(value));
  }
  // One warning covers all malformed entries; the well-formed ones were already added by the loop
  // above.
  if (malformed) {
    logging::detail::LogRecord(logging::Severity::warning)
        << "Ignoring the entries of the environment variable " << attributesVariable
        << " that are not key=value pairs";
  }
}

// A collector files spans by service: a resource that no source names one
// for gets the one the OpenTelemetry SDKs give, rather than none.
void addServiceNameFallback(Attributes& resource) {
  const bool named = std::any_of(resource.begin(), resource.end(), [](const auto& attribute) {
    return attribute.first == "service.name";
  });
  if (!named) resource.emplace_back("service.name", std::string("unknown_service"));
}

}  // namespace

Attributes TraceResource::create(const Attributes& attributes, const Lookup& lookup) {
  Attributes resource = {
      {"telemetry.sdk.language", std::string("cpp")},
      {"telemetry.sdk.name", std::string("opentelemetry")},
      {"telemetry.sdk.version", std::string(TessoraVersion::fullVersion)},
  };
  if (const auto text = read(lookup, attributesVariable)) addFromVariable(*text, resource);
  if (auto serviceName = read(lookup, serviceNameVariable)) {
    EnvironmentVariables::put(resource, "service.name", std::move(*serviceName));
  }
  for (auto attribute = attributes.begin(); attribute != attributes.end(); ++attribute) {
    // Looks back only over earlier caller attributes, so of {a=1, a=2} the caller's a=1 is put and
    // a=2 skipped, while put still lets a=1 override an a taken from the environment.
    const bool givenBefore = std::any_of(attributes.begin(), attribute, [&](const auto& earlier) {
      return earlier.first == attribute->first;
    });
    if (!givenBefore) EnvironmentVariables::put(resource, attribute->first, attribute->second);
  }
  addServiceNameFallback(resource);
  return resource;
}

}  // namespace vexor::tracing
