#include "foundation/TraceResource.h"

#include "foundation/LogCapture.h"
#include "foundation/TessoraVersion.h"

#include <gtest/gtest.h>

#include <map>

using namespace vexor::tracing;

namespace {

using Environment = std::map<std::string, std::string>;

Attributes create(const Attributes& attributes, const Environment& environment) {
  return TraceResource::create(attributes, [&](const std::string& name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  });
}

Attributes sdk() {
  return {{"telemetry.sdk.language", std::string("cpp")},
          {"telemetry.sdk.name", std::string("opentelemetry")},
          {"telemetry.sdk.version", std::string(vexor::TessoraVersion::fullVersion)}};
}

Attributes sdkAnd(const Attributes& more) {
  Attributes attributes = sdk();
  attributes.insert(attributes.end(), more.begin(), more.end());
  return attributes;
}

AttributeValue text(const char* value) { return std::string(value); }

// The service name of a resource that no source names one for.
const std::pair<std::string, AttributeValue> unknownService = {"service.name", text("unknown_service")};

}  // namespace

// The tracing code's own attributes, then the environment's, then the given
// ones, a later source winning; each key once, where it was first named. A
// service name that no source gives comes last, "unknown_service".
TEST(TraceResourceTest, SourcesMergeWithTheGivenAttributesWinning) {
  struct Case {
    Attributes given;
    Environment environment;
    Attributes expected;
  };
  const Case cases[] = {
      {{}, {}, sdkAnd({unknownService})},
      {{}, {{"OTEL_RESOURCE_ATTRIBUTES", "service.name=attributes,host.name=lab"}},
       sdkAnd({{"service.name", text("attributes")}, {"host.name", text("lab")}})},
      {{{"service.name", text("tessora")}, {"n", std::int64_t{2}}},
       {{"OTEL_RESOURCE_ATTRIBUTES", ""}, {"OTEL_SERVICE_NAME", ""}},
       sdkAnd({{"service.name", text("tessora")}, {"n", std::int64_t{2}}})},
      {{{"service.name", text("given")}, {"telemetry.sdk.name", text("mine")}},
       {{"OTEL_RESOURCE_ATTRIBUTES", "host.name=lab,service.name=attributes"},
        {"OTEL_SERVICE_NAME", "variable"}},
       {{"telemetry.sdk.language", text("cpp")},
        {"telemetry.sdk.name", text("mine")},
        {"telemetry.sdk.version", std::string(vexor::TessoraVersion::fullVersion)},
        {"host.name", text("lab")},
        {"service.name", text("given")}}},
      {{},
       {{"OTEL_RESOURCE_ATTRIBUTES", "service.name=attributes,telemetry.sdk.language=c"},
        {"OTEL_SERVICE_NAME", "variable"}},
       {{"telemetry.sdk.language", text("c")},
        {"telemetry.sdk.name", text("opentelemetry")},
        {"telemetry.sdk.version", std::string(vexor::TessoraVersion::fullVersion)},
        {"service.name", text("variable")}}},
      // a key given twice keeps its first value, one in the variable its last
      {{{"k", text("first")}, {"k", text("second")}, {"j", true}},
       {{"OTEL_RESOURCE_ATTRIBUTES", "j=1,m=1,m=2"}},
       sdkAnd({{"j", true}, {"m", text("2")}, {"k", text("first")}, unknownService})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(create(c.given, c.environment), c.expected);
  }
}

// Values are percent-decoded and trimmed; entries that are no key=value pair
// are left out with a warning that does not show them.
TEST(TraceResourceTest, ReadsTheAttributesVariableAsKeyValuePairs) {
  vexor::test::LogCapture log;
  const Attributes resource = create(
      {}, {{"OTEL_RESOURCE_ATTRIBUTES",
            " deployment.environment = lab%20one ,, query=a=b%2Cc,secret-1,=secret-2,empty=,"
            "bad=%zz%4"}});
  EXPECT_EQ(resource, sdkAnd({{"deployment.environment", text("lab one")},
                              {"query", text("a=b,c")},
                              {"empty", text("")},
                              {"bad", text("%zz%4")},
                              unknownService}));
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].severity, vexor::logging::Severity::warning);
  EXPECT_NE(log.records()[0].message.find("OTEL_RESOURCE_ATTRIBUTES"), std::string::npos);
  EXPECT_EQ(log.records()[0].message.find("secret"), std::string::npos);
}
