/*
 * Tests OtlpGrpcExporter against a TestCollector that records each export request with its
 * headers. The tests check how spans are sent, how failures are reported and how TLS trust is
 * chosen. Helpers build plain-text options with a timeout, turn nanosecond counts into time
 * points, and build spans with a fixed trace id and a shared resource. received converts the sent
 * key-values back into Attributes, so sent attributes can be compared with the ones given. Tests
 * cover grouping and field encoding, headers on every export, failure when the port is closed or
 * the collector never answers, export after shutdown, and certificate file versus text.
 */
#include "foundation/otlp/OtlpGrpcExporter.h"

#include "foundation/LogCapture.h"
#include "foundation/TempFolder.h"
#include "foundation/TraceProvider.h"
#include "foundation/otlp/ClosedPort.h"
#include "foundation/otlp/TestCollector.h"

#include <gtest/gtest.h>

using namespace vexor::tracing;
using vexor::test::ClosedPort;
using vexor::test::TestCollector;

namespace {

namespace proto = opentelemetry::proto::collector::trace::v1;

OtlpExporterOptions plainTextTo(const std::string& endpoint,
                                std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  // useTls keeps its default of false, so these options reach the test collector over plain text
  // unless a test sets it.
  OtlpExporterOptions options;
  options.endpoint = endpoint;
  options.timeout = timeout;
  return options;
}

// The count is cast to system_clock's duration; on a clock coarser than nanoseconds the cast would
// drop the remainder, and the exact values checked below depend on that not happening.
std::chrono::system_clock::time_point atNanos(std::int64_t nanos) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(nanos)));
}

SpanData span(std::string tracer, std::string name, std::uint64_t id,
              std::shared_ptr<const Attributes> resource) {
  SpanData data;
  data.tracerName = std::move(tracer);
  data.name = std::move(name);
  data.spanId = id;
  data.resource = std::move(resource);
  // Bytes 0xa0 to 0xaf in order; the expected trace id below lists the same 16 bytes.
  for (std::uint8_t i = 0; i < 16; ++i) data.traceId[i] = static_cast<std::uint8_t>(0xa0 + i);
  return data;
}

// The sent attributes as the front's own values.
Attributes received(const google::protobuf::RepeatedPtrField<proto::KeyValue>& keyValues) {
  Attributes attributes;
  for (const auto& keyValue : keyValues) {
    const proto::AnyValue& value = keyValue.value();
    // Each of the four value types maps back to the matching Attributes alternative. An attribute
    // without a value fails the test and is left out of the result.
    switch (value.value_case()) {
      case proto::AnyValue::kStringValue:
        attributes.emplace_back(keyValue.key(), value.string_value());
        break;
      case proto::AnyValue::kBoolValue:
        attributes.emplace_back(keyValue.key(), value.bool_value());
        break;
      case proto::AnyValue::kIntValue:
        attributes.emplace_back(keyValue.key(), std::int64_t{value.int_value()});
        break;
      case proto::AnyValue::kDoubleValue:
        attributes.emplace_back(keyValue.key(), value.double_value());
        break;
      case proto::AnyValue::VALUE_NOT_SET:
        ADD_FAILURE() << "no value for " << keyValue.key();
    }
  }
  return attributes;
}

}  // namespace

TEST(OtlpGrpcExporterTest, SendsSpansWithResourceScopeIdsTimesAttributesAndStatus) {
  TestCollector collector;
  OtlpGrpcExporter exporter(plainTextTo(collector.endpoint()));
  const auto resource = std::make_shared<const Attributes>(getDefaultTessoraResource());
  // A second resource, so that its span must arrive in a ResourceSpans of its own.
  const auto otherResource = std::make_shared<const Attributes>(Attributes{{"service.name", std::string("x")}});

  SpanData root = span("vexor.core", "compile_kadl()", 0x0102030405060708, resource);
  // A time with nonzero nanoseconds checks that the full precision reaches start_time_unix_nano
  // unchanged.
  root.startTime = atNanos(1'700'000'000'123'456'789);
  root.endTime = atNanos(1'700'000'001'000'000'000);
  root.attributes = {{"size", std::int64_t{-42}},
                     {"type", std::string("BELTA8")},
                     {"ok", true},
                     {"ratio", 0.5},
                     {"bad\xff", std::string("a\xc3")}};
  SpanData child = span("vexor.compiler", "evaluate", 9, resource);
  child.parentSpanId = 0x0102030405060708;
  child.status = {SpanStatusCode::error, "syntax error"};
  SpanData sibling = span("vexor.core", "write", 10, resource);
  sibling.status = {SpanStatusCode::ok, ""};
  const SpanData elsewhere = span("vexor.core", "other", 11, otherResource);

  // Given in the order core, compiler, core, then the other resource. This yields scopes core with
  // root and sibling, then compiler with child, followed by a second resource holding "other".
  const ExportResult result = exporter.exportSpans({root, child, sibling, elsewhere});
  ASSERT_TRUE(result.success) << result.error;
  const auto exports = collector.exports();
  ASSERT_EQ(exports.size(), 1u);
  const proto::ExportTraceServiceRequest& request = exports[0].request;

  // spans grouped by resource, then by tracer name, in order of first use
  ASSERT_EQ(request.resource_spans_size(), 2);
  const auto& first = request.resource_spans(0);
  EXPECT_EQ(received(first.resource().attributes()), getDefaultTessoraResource());
  ASSERT_EQ(first.scope_spans_size(), 2);
  EXPECT_EQ(first.scope_spans(0).scope().name(), "vexor.core");
  EXPECT_EQ(first.scope_spans(1).scope().name(), "vexor.compiler");
  ASSERT_EQ(first.scope_spans(0).spans_size(), 2);
  ASSERT_EQ(first.scope_spans(1).spans_size(), 1);
  EXPECT_EQ(request.resource_spans(1).scope_spans(0).spans(0).name(), "other");

  const proto::Span& sent = first.scope_spans(0).spans(0);
  EXPECT_EQ(sent.trace_id(), std::string("\xa0\xa1\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xab\xac\xad\xae\xaf"));
  EXPECT_EQ(sent.span_id(), std::string("\x01\x02\x03\x04\x05\x06\x07\x08"));
  // A root has parentSpanId 0, which is sent as an empty parent id, not as eight zero bytes.
  EXPECT_TRUE(sent.parent_span_id().empty());
  EXPECT_EQ(sent.name(), "compile_kadl()");
  EXPECT_EQ(sent.kind(), proto::Span::SPAN_KIND_INTERNAL);
  EXPECT_EQ(sent.start_time_unix_nano(), 1'700'000'000'123'456'789u);
  EXPECT_EQ(sent.end_time_unix_nano(), 1'700'000'001'000'000'000u);
  EXPECT_EQ(received(sent.attributes()), (Attributes{{"size", std::int64_t{-42}},
                                                     {"type", std::string("BELTA8")},
                                                     {"ok", true},
                                                     {"ratio", 0.5},
                                                     // ill-formed UTF-8 becomes U+FFFD
                                                     {"bad\xef\xbf\xbd", std::string("a\xef\xbf\xbd")}}));
  // The root has no status set, so no status is sent; the sibling's ok status is sent even though
  // its message is empty.
  EXPECT_FALSE(sent.has_status());

  const proto::Span& sentChild = first.scope_spans(1).spans(0);
  // Span id 9 is sent as eight big-endian bytes.
  EXPECT_EQ(sentChild.span_id(), std::string("\0\0\0\0\0\0\0\x09", 8));
  EXPECT_EQ(sentChild.parent_span_id(), sent.span_id());
  EXPECT_EQ(sentChild.trace_id(), sent.trace_id());
  EXPECT_EQ(sentChild.status().code(), proto::Status::STATUS_CODE_ERROR);
  EXPECT_EQ(sentChild.status().message(), "syntax error");
  EXPECT_EQ(first.scope_spans(0).spans(1).status().code(), proto::Status::STATUS_CODE_OK);
}

TEST(OtlpGrpcExporterTest, SendsTheHeadersWithEveryExport) {
  TestCollector collector;
  OtlpExporterOptions options = plainTextTo(collector.endpoint());
  options.headers = {{"authorization", "Bearer 123"}, {"x-tenant", "acme"}};
  OtlpGrpcExporter exporter(options);
  const auto resource = std::make_shared<const Attributes>();
  ASSERT_TRUE(exporter.exportSpans({span("t", "a", 1, resource)}).success);
  ASSERT_TRUE(exporter.exportSpans({span("t", "b", 2, resource)}).success);
  for (const auto& received : collector.exports()) {
    const auto& headers = received.headers;
    // Each export carries the header exactly once, the second export included.
    EXPECT_EQ(headers.count("authorization"), 1u);
    EXPECT_EQ(headers.find("authorization")->second, "Bearer 123");
    EXPECT_EQ(headers.find("x-tenant")->second, "acme");
  }
}

TEST(OtlpGrpcExporterTest, FailsWithoutWaitingLongWhenNoCollectorAnswers) {
  const auto resource = std::make_shared<const Attributes>();
  {
    const ClosedPort closed;  // refuses the connection
    OtlpGrpcExporter exporter(plainTextTo(closed.endpoint()));
    const ExportResult result = exporter.exportSpans({span("t", "a", 1, resource)});
    EXPECT_FALSE(result.success);
    // The error names the endpoint, so a failed export shows which collector it tried.
    EXPECT_NE(result.error.find(closed.endpoint()), std::string::npos) << result.error;
  }
  {
    TestCollector silent;  // takes the call and never answers
    silent.hold();
    // The 100 ms timeout bounds how long the held call blocks before the deadline error.
    OtlpGrpcExporter exporter(plainTextTo(silent.endpoint(), std::chrono::milliseconds(100)));
    const ExportResult result = exporter.exportSpans({span("t", "a", 1, resource)});
    EXPECT_FALSE(result.success);
    EXPECT_NE(result.error.find("gRPC status 4 "), std::string::npos) << result.error;  // deadline exceeded
  }
}

TEST(OtlpGrpcExporterTest, SendsNothingAfterShutdown) {
  TestCollector collector;
  OtlpGrpcExporter exporter(plainTextTo(collector.endpoint()));
  exporter.shutdown();
  // After shutdown the export fails without reaching the collector.
  EXPECT_FALSE(exporter.exportSpans({span("t", "a", 1, std::make_shared<const Attributes>())}).success);
  EXPECT_TRUE(collector.exports().empty());
}

// The certificate file is the exporter's to read; one it cannot read is
// named in a warning and the system's certificates are used.
TEST(OtlpGrpcExporterTest, UnreadableCertificateIsLoggedAndTlsStillTried) {
  vexor::test::LogCapture log;
  TestCollector collector;  // plain text only: the TLS handshake fails
  // The TLS handshake against a plain-text collector fails; the 5 s timeout bounds the wait if it
  // hangs.
  OtlpExporterOptions options = plainTextTo(collector.endpoint(), std::chrono::seconds(5));
  options.useTls = true;
  options.certificatePath = "/nonexistent/ca.pem";
  OtlpGrpcExporter exporter(options);
  EXPECT_FALSE(exporter.exportSpans({span("t", "a", 1, std::make_shared<const Attributes>())}).success);
  EXPECT_TRUE(collector.exports().empty());
  // Exactly one record, and it quotes the unreadable path.
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_NE(log.records()[0].message.find("'/nonexistent/ca.pem'"), std::string::npos);
}

// Over TLS the collector's authority is trusted from the certificate file,
// or else from the certificate text; the system's certificates do not know
// it. A file named wins over the text, even one that cannot be read.
TEST(OtlpGrpcExporterTest, TrustsTheCertificateFileOrElseTheCertificateText) {
  vexor::test::LogCapture log;
  TestCollector collector(TestCollector::Transport::tls);
  const vexor::test::TempFolder folder;
  const std::string authority = TestCollector::certificateAuthority();
  const std::string authorityFile = folder.writeFile("ca.pem", authority);
  struct Case {
    std::string path;
    std::string text;
    bool delivered;
  };
  // The rows show that the text alone or the file alone is trusted, and a readable file wins over
  // unusable text. With neither, the system certificates reject the collector. An unreadable file
  // still wins over a good text, so the export fails.
  const Case cases[] = {
      {"", authority, true},
      {authorityFile, "", true},
      {authorityFile, "no certificate", true},
      {"", "", false},
      {"/nonexistent/ca.pem", authority, false},
  };
  std::size_t delivered = 0;
  for (const Case& c : cases) {
    OtlpExporterOptions options = plainTextTo(collector.endpoint(), std::chrono::seconds(5));
    options.useTls = true;
    options.certificatePath = c.path;
    options.certificateText = c.text;
    OtlpGrpcExporter exporter(options);
    const ExportResult result =
        exporter.exportSpans({span("t", "a", 1, std::make_shared<const Attributes>())});
    EXPECT_EQ(result.success, c.delivered) << c.path << " " << c.text << ": " << result.error;
    delivered += c.delivered ? 1 : 0;
    // One collector serves every case, so the expected count is the running total of successful
    // deliveries.
    EXPECT_EQ(collector.exports().size(), delivered) << c.path << " " << c.text;
  }
}
