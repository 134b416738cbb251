#include "foundation/otlp/DefaultSpanProcessor.h"

#include "foundation/BatchSpanProcessor.h"
#include "foundation/Span.h"
#include "foundation/SpanScope.h"
#include "foundation/TessoraVersion.h"
#include "foundation/TraceProvider.h"
#include "foundation/TracerProvider.h"
#include "foundation/otlp/OtlpGrpcExporter.h"
#include "foundation/otlp/TestCollector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

using namespace vexor::tracing;
using vexor::test::TestCollector;

namespace {

// Clears the environment variables of the exporter and the resource for the
// test and puts back what the process had afterwards.
class TracingEnvironment {
 public:
  TracingEnvironment() {
    std::vector<std::string> names = {"OTEL_RESOURCE_ATTRIBUTES", "OTEL_SERVICE_NAME"};
    for (const char* prefix : {"OTEL_EXPORTER_OTLP_", "OTEL_EXPORTER_OTLP_TRACES_"}) {
      for (const char* suffix :
           {"ENDPOINT", "INSECURE", "CERTIFICATE", "CERTIFICATE_STRING", "HEADERS", "TIMEOUT"}) {
        names.push_back(std::string(prefix) + suffix);
      }
    }
    for (const std::string& name : names) {
      const char* value = std::getenv(name.c_str());
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name.c_str());
    }
  }
  ~TracingEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

SpanData span(std::uint64_t id) {
  SpanData data;
  data.tracerName = "t";
  data.name = "s";
  data.spanId = id;
  data.traceId[0] = 1;
  data.resource = std::make_shared<const Attributes>();
  return data;
}

}  // namespace

TEST(DefaultSpanProcessorTest, BatchesOfTheDefaultSettings) {
  TracingEnvironment environment;
  const auto processor = makeDefaultSpanProcessor();
  const auto* batch = dynamic_cast<const BatchSpanProcessor*>(processor.get());
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->options().maxQueueSize, 2048u);
  EXPECT_EQ(batch->options().scheduleDelay, std::chrono::milliseconds(5000));
  EXPECT_EQ(batch->options().maxExportBatchSize, 512u);
  EXPECT_EQ(batch->options().exportTimeout, std::chrono::milliseconds(10000));
}

// The environment names the collector, the headers and resource
// attributes; a traced provider with the default processor sends its spans
// there, with the default resource over the environment's attributes, when
// flushed and when shut down.
TEST(DefaultSpanProcessorTest, SendsToTheCollectorTheEnvironmentNames) {
  TracingEnvironment environment;
  TestCollector collector;
  environment.set("OTEL_EXPORTER_OTLP_ENDPOINT", "https://127.0.0.1:1");
  environment.set("OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "http://" + collector.endpoint());
  environment.set("OTEL_EXPORTER_OTLP_HEADERS", "x-api-key=k%201");
  environment.set("OTEL_RESOURCE_ATTRIBUTES", "host.name=lab%201,service.namespace=lab");
  environment.set("OTEL_SERVICE_NAME", "environment");
  TraceProvider front;
  front.configure(makeDefaultSpanProcessor(), getDefaultTessoraResource());
  front.getProvider()->getTracer("vexor.core").startSpan("first", {});  // ends at once
  front.forceFlush();
  ASSERT_EQ(collector.spanCount(), 1u);
  front.getProvider()->getTracer("vexor.core").startSpan("second", {});
  front.shutdown();
  front.getProvider()->getTracer("vexor.core").startSpan("after shutdown", {});

  const auto exports = collector.exports();
  ASSERT_EQ(exports.size(), 2u);
  for (const auto& received : exports) {
    ASSERT_EQ(received.request.resource_spans_size(), 1);
    const auto& resourceSpans = received.request.resource_spans(0);
    std::vector<std::pair<std::string, std::string>> resource;
    for (const auto& attribute : resourceSpans.resource().attributes()) {
      resource.emplace_back(attribute.key(), attribute.value().string_value());
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"telemetry.sdk.language", "cpp"},
        {"telemetry.sdk.name", "opentelemetry"},
        {"telemetry.sdk.version", std::string(vexor::TessoraVersion::fullVersion)},
        {"host.name", "lab 1"},
        {"service.namespace", "vexor"},
        {"service.name", "tessora"},
        {"service.version", std::string(vexor::TessoraVersion::fullVersion.substr(0, 5))},
        {"service.commitHash", std::string(vexor::TessoraVersion::commitHash)},
    };
    EXPECT_EQ(resource, expected);
    EXPECT_EQ(resourceSpans.scope_spans(0).scope().name(), "vexor.core");
    EXPECT_EQ(received.headers.find("x-api-key")->second, "k 1");
  }
  EXPECT_EQ(exports[1].request.resource_spans(0).scope_spans(0).spans(0).name(), "second");
}

// A collector over TLS whose authority the environment gives only as text.
TEST(DefaultSpanProcessorTest, TrustsTheCertificateTextTheEnvironmentGives) {
  TracingEnvironment environment;
  TestCollector collector(TestCollector::Transport::tls);
  environment.set("OTEL_EXPORTER_OTLP_ENDPOINT", "https://" + collector.endpoint());
  environment.set("OTEL_EXPORTER_OTLP_TRACES_CERTIFICATE_STRING", TestCollector::certificateAuthority());
  TraceProvider front;
  front.configure(makeDefaultSpanProcessor(), {});
  front.getProvider()->getTracer("vexor.core").startSpan("s", {});
  front.shutdown();
  EXPECT_EQ(collector.spanCount(), 1u);
}

// The settings at work against a collector: batches of at most the batch
// size, an export after the delay, and a queue that drops what exceeds it
// while the collector does not answer.
TEST(DefaultSpanProcessorTest, BatchSizeDelayAndQueueLimitAgainstACollector) {
  TestCollector collector;
  OtlpExporterOptions exporterOptions;
  exporterOptions.endpoint = collector.endpoint();
  BatchSpanProcessorOptions options;  // the default sizes, a short delay
  options.scheduleDelay = std::chrono::milliseconds(50);
  collector.hold();
  BatchSpanProcessor processor(std::make_unique<OtlpGrpcExporter>(exporterOptions), options);

  processor.onEnd(span(1));  // exported after the delay, then held
  ASSERT_TRUE(collector.waitForExports(1));
  for (std::uint64_t id = 2; id <= 2048 + 1 + 7; ++id) processor.onEnd(span(id));
  EXPECT_EQ(processor.droppedSpans(), 7u);
  collector.release();
  processor.forceFlush(std::chrono::microseconds::max());

  std::vector<std::size_t> sizes;
  for (const auto& received : collector.exports()) sizes.push_back(received.spanCount());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 512, 512, 512, 512}));
  EXPECT_EQ(processor.failedExports(), 0u);
}

// A collector that refuses its first export (not ready yet) loses that
// batch only: the spans queued behind it still reach it, each batch on its
// own, after a flush as when shut down at once, whatever the refusal.
TEST(DefaultSpanProcessorTest, ARefusedExportLosesOnlyItsBatch) {
  struct Case {
    grpc::StatusCode code;
    bool shutDown;
  };
  const Case cases[] = {{grpc::StatusCode::UNAVAILABLE, false},
                        {grpc::StatusCode::UNAVAILABLE, true},
                        {grpc::StatusCode::INVALID_ARGUMENT, true},
                        {grpc::StatusCode::RESOURCE_EXHAUSTED, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.code)) + (c.shutDown ? " at shutdown" : " flushed"));
    TracingEnvironment environment;
    TestCollector collector;
    collector.refuse(1, c.code);
    environment.set("OTEL_EXPORTER_OTLP_ENDPOINT", "http://" + collector.endpoint());
    const auto processor = makeDefaultSpanProcessor();
    for (std::uint64_t id = 1; id <= 1300; ++id) processor->onEnd(span(id));
    if (c.shutDown) {
      processor->shutdown();
    } else {
      processor->forceFlush(std::chrono::microseconds::max());
    }

    EXPECT_EQ(collector.refusedExports(), 1u);
    EXPECT_EQ(collector.spanCount(), 1300u - 512u);
    const auto& batch = dynamic_cast<const BatchSpanProcessor&>(*processor);
    EXPECT_EQ(batch.failedExports(), 1u);
    EXPECT_EQ(batch.failedSpans(), 512u);
  }
}

// A collector that never answers holds the shutdown up for about one export
// time-out (the environment's), not one per queued batch; the spans are
// lost.
TEST(DefaultSpanProcessorTest, AHangingCollectorHoldsTheShutdownUpForAboutOneTimeOut) {
  constexpr auto timeout = std::chrono::milliseconds(500);
  TracingEnvironment environment;
  TestCollector collector;
  collector.hold();
  environment.set("OTEL_EXPORTER_OTLP_ENDPOINT", "http://" + collector.endpoint());
  environment.set("OTEL_EXPORTER_OTLP_TIMEOUT", std::to_string(timeout.count()));
  const auto processor = makeDefaultSpanProcessor();
  const auto& batch = dynamic_cast<const BatchSpanProcessor&>(*processor);
  EXPECT_EQ(batch.options().exportTimeout, timeout);
  for (std::uint64_t id = 1; id <= 2048; ++id) processor->onEnd(span(id));  // four batches
  const auto start = std::chrono::steady_clock::now();
  processor->shutdown();
  const auto took = std::chrono::steady_clock::now() - start;

  EXPECT_LT(took, 3 * timeout);
  EXPECT_EQ(batch.failedSpans(), 2048u);
}

// A key given twice when a span starts is sent once, with the value set
// last, at its first place: a collector wants each key of a span once.
TEST(DefaultSpanProcessorTest, AKeyGivenTwiceIsSentOnceWithItsLastValue) {
  TracingEnvironment environment;
  TestCollector collector;
  environment.set("OTEL_EXPORTER_OTLP_ENDPOINT", "http://" + collector.endpoint());
  const auto provider = TracerProvider::create(makeDefaultSpanProcessor(), {});
  provider->getTracer("t").startSpan(
      "s", {{"k", std::int64_t{1}}, {"j", true}, {"k", std::int64_t{2}}});  // ends at once
  provider->shutdown();

  const auto exports = collector.exports();
  ASSERT_EQ(exports.size(), 1u);
  const auto& attributes = exports[0].request.resource_spans(0).scope_spans(0).spans(0).attributes();
  ASSERT_EQ(attributes.size(), 2);
  EXPECT_EQ(attributes[0].key(), "k");
  EXPECT_EQ(attributes[0].value().int_value(), 2);
  EXPECT_EQ(attributes[1].key(), "j");
  EXPECT_TRUE(attributes[1].value().bool_value());
}

// Span ids are random 64-bit values, never 0, so that spans of different
// processes do not share them: a count from 1 would leave their upper half
// zero. A child names its parent's id.
TEST(DefaultSpanProcessorTest, SpanIdsAreRandomAndNeverZero) {
  TracingEnvironment environment;
  TestCollector collector;
  environment.set("OTEL_EXPORTER_OTLP_ENDPOINT", "http://" + collector.endpoint());
  const auto provider = TracerProvider::create(makeDefaultSpanProcessor(), {});
  {
    const SpanScope scope(provider->getTracer("t").startSpan("parent", {}));
    for (int i = 0; i < 63; ++i) provider->getTracer("t").startSpan("child", {});
  }
  provider->shutdown();

  const auto exports = collector.exports();
  std::set<std::string> ids;
  std::string parentId;
  std::size_t upperHalfUsed = 0;
  for (const auto& received : exports) {
    for (const auto& sent : received.request.resource_spans(0).scope_spans(0).spans()) {
      ASSERT_EQ(sent.span_id().size(), 8u);
      EXPECT_NE(sent.span_id(), std::string(8, '\0'));
      ids.insert(sent.span_id());
      if (sent.span_id().find_first_not_of('\0') < 4) ++upperHalfUsed;
      if (sent.name() == "parent") parentId = sent.span_id();
    }
  }
  EXPECT_EQ(ids.size(), 64u);
  EXPECT_GE(upperHalfUsed, 32u);
  for (const auto& sent : exports[0].request.resource_spans(0).scope_spans(0).spans()) {
    if (sent.name() == "child") {
      EXPECT_EQ(sent.parent_span_id(), parentId);
    }
  }
}
