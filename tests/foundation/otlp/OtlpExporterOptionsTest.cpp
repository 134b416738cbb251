/*
 * Tests how OtlpExporterOptions::fromEnvironment reads the exporter settings from the
 * OTEL_EXPORTER_OTLP_ variables and their TRACES_ counterparts. The helper passes a lookup over a
 * map instead of the process environment, so each case sees only the variables it lists. The cases
 * cover the defaults, how the endpoint's scheme and INSECURE choose TLS, the certificate path and
 * text, merging of headers, range checks on the timeout, and warnings that name the bad variable
 * without showing its value.
 */
#include "foundation/otlp/OtlpExporterOptions.h"

#include "foundation/LogCapture.h"

#include <gtest/gtest.h>

#include <map>

using namespace vexor::tracing;

namespace {

using Environment = std::map<std::string, std::string>;
using Headers = std::vector<std::pair<std::string, std::string>>;

// A name missing from the map gives nullopt, so "unset" stays distinct from a variable set to an
// empty string.
OtlpExporterOptions fromEnvironment(const Environment& environment) {
  return OtlpExporterOptions::fromEnvironment(
      [&](const std::string& name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
      });
}

const std::string traces = "OTEL_EXPORTER_OTLP_TRACES_";
const std::string general = "OTEL_EXPORTER_OTLP_";

}  // namespace

TEST(OtlpExporterOptionsTest, NothingSetSendsPlainTextToTheLocalCollector) {
  const OtlpExporterOptions options = fromEnvironment({});
  // With nothing set, the local collector is reached over plain text, with a 10000 ms timeout and
  // no certificate or headers.
  EXPECT_EQ(options.endpoint, "localhost:4317");
  EXPECT_FALSE(options.useTls);
  EXPECT_TRUE(options.certificatePath.empty());
  EXPECT_TRUE(options.certificateText.empty());
  EXPECT_TRUE(options.headers.empty());
  EXPECT_EQ(options.timeout, std::chrono::milliseconds(10000));
}

TEST(OtlpExporterOptionsTest, EndpointAndTransportSecurity) {
  struct Case {
    Environment environment;
    std::string endpoint;
    bool useTls;
  };
  const Case cases[] = {
      {{{general + "ENDPOINT", "collector:4317"}}, "collector:4317", true},
      {{{general + "ENDPOINT", "collector:4317"}, {general + "INSECURE", "TRUE"}}, "collector:4317", false},
      {{{general + "ENDPOINT", "HTTPS://collector:443/v1/traces"}}, "collector:443", true},
      {{{general + "ENDPOINT", "http://collector:4317/"}, {general + "INSECURE", "false"}}, "collector:4317", false},
      // the traces variables win, and an empty one counts as unset
      {{{traces + "ENDPOINT", "http://a:1"}, {general + "ENDPOINT", "https://b:2"}}, "a:1", false},
      {{{traces + "ENDPOINT", ""}, {general + "ENDPOINT", "https://b:2"}}, "b:2", true},
      {{{general + "ENDPOINT", "c:3"}, {traces + "INSECURE", "false"}, {general + "INSECURE", "true"}}, "c:3", true},
      // the default endpoint is plain http whatever INSECURE says
      {{{general + "INSECURE", "false"}}, "localhost:4317", false},
      {{{traces + "ENDPOINT", "https://"}}, "localhost:4317", false},
  };
  for (const Case& c : cases) {
    const OtlpExporterOptions options = fromEnvironment(c.environment);
    // The first value in the map is printed so that a failing case can be told apart.
    EXPECT_EQ(options.endpoint, c.endpoint) << c.environment.begin()->second;
    EXPECT_EQ(options.useTls, c.useTls) << c.environment.begin()->second;
  }
}

// The certificate's path and its text are read side by side; for each the
// traces variable wins.
TEST(OtlpExporterOptionsTest, CertificatePathAndText) {
  const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  struct Case {
    Environment environment;
    std::string path;
    std::string text;
  };
  // The last row shows the path and the text are chosen separately: a general path and a traces
  // text are both kept.
  const Case cases[] = {
      {{{general + "CERTIFICATE", "/g.pem"}}, "/g.pem", ""},
      {{{general + "CERTIFICATE", "/g.pem"}, {traces + "CERTIFICATE", "/t.pem"}}, "/t.pem", ""},
      {{{general + "CERTIFICATE_STRING", pem}}, "", pem},
      {{{general + "CERTIFICATE_STRING", "general"}, {traces + "CERTIFICATE_STRING", pem}}, "", pem},
      {{{traces + "CERTIFICATE_STRING", ""}, {general + "CERTIFICATE_STRING", pem}}, "", pem},
      {{{general + "CERTIFICATE", "/g.pem"}, {traces + "CERTIFICATE_STRING", pem}}, "/g.pem", pem},
  };
  for (const Case& c : cases) {
    const OtlpExporterOptions options = fromEnvironment(c.environment);
    EXPECT_EQ(options.certificatePath, c.path) << c.environment.begin()->first;
    EXPECT_EQ(options.certificateText, c.text) << c.environment.begin()->first;
  }
}

TEST(OtlpExporterOptionsTest, HeadersOfBothVariablesMergeWithTheTracesOneWinning) {
  // Keys are lowercased and trimmed of spaces, and empty entries are skipped. Values are
  // percent-decoded, even into NUL and non-ASCII bytes. When both variables set a key, the traces
  // value replaces the general one but keeps the key's first position, which is why api-key comes
  // before tenant.
  const OtlpExporterOptions options = fromEnvironment({
      {general + "HEADERS", "api-key=general,Tenant=acme"},
      {traces + "HEADERS", " API-Key = tr%2Caces%20key ,, x-bin=%00%ff"},
  });
  EXPECT_EQ(options.headers, (Headers{{"api-key", "tr,aces key"},
                                      {"tenant", "acme"},
                                      {"x-bin", std::string("\0\xff", 2)}}));
}

// A value that cannot be read is left out with a warning naming the
// variable; no warning shows what the variable holds.
TEST(OtlpExporterOptionsTest, UnreadableValuesAreIgnoredWithoutShowingThem) {
  vexor::test::LogCapture log;
  // In the headers, one entry has no '=', one key contains a space, and one value contains a
  // control character; each is dropped. The traces timeout cannot be read, and the INSECURE value
  // is neither true nor false.
  const OtlpExporterOptions options = fromEnvironment({
      {general + "HEADERS", "authorization=Bearer secret-1,secret-2,bad key=secret-3,k=secret\x01"},
      {traces + "TIMEOUT", "secret-4"},
      {general + "TIMEOUT", "2500"},
      {general + "INSECURE", "secret-5"},
  });
  EXPECT_EQ(options.headers, (Headers{{"authorization", "Bearer secret-1"}}));
  // The unreadable traces timeout does not fall back to the general 2500; the default is used
  // instead.
  EXPECT_EQ(options.timeout, std::chrono::milliseconds(10000));
  // Three warnings, not five: the three bad header entries produce a single warning for their
  // variable.
  ASSERT_EQ(log.records().size(), 3u);
  for (const auto& record : log.records()) {
    EXPECT_EQ(record.severity, vexor::logging::Severity::warning);
    EXPECT_EQ(record.message.find("secret"), std::string::npos) << record.message;
  }
  // The warnings come in the order the variables are read: INSECURE, then HEADERS, then TIMEOUT.
  EXPECT_NE(log.records()[0].message.find(general + "INSECURE"), std::string::npos);
  EXPECT_NE(log.records()[1].message.find(general + "HEADERS"), std::string::npos);
  EXPECT_NE(log.records()[2].message.find(traces + "TIMEOUT"), std::string::npos);
}

TEST(OtlpExporterOptionsTest, TimeoutInMilliseconds) {
  // The traces timeout wins over the general one, and 86400000 ms is the largest value accepted.
  EXPECT_EQ(fromEnvironment({{general + "TIMEOUT", "2500"}}).timeout, std::chrono::milliseconds(2500));
  EXPECT_EQ(fromEnvironment({{general + "TIMEOUT", "2500"}, {traces + "TIMEOUT", "86400000"}}).timeout,
            std::chrono::milliseconds(86400000));
  // Refused values are zero, a negative number, one past the maximum, a number that overflows, one
  // with a unit, and one with a fraction; each leaves the default.
  for (const char* refused : {"0", "-5", "86400001", "99999999999999999999", "10s", "1.5"}) {
    EXPECT_EQ(fromEnvironment({{general + "TIMEOUT", refused}}).timeout,
              std::chrono::milliseconds(10000))
        << refused;
  }
}
