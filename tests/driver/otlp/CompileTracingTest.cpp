// Tracing switched on with the default span processor while no collector
// listens: compilations give the same results as untraced ones and finish
// in normal time, and the lost exports are only counted.

#include "driver/CompileKadl.h"
#include "foundation/BatchSpanProcessor.h"
#include "foundation/ScopedSpan.h"
#include "foundation/TempFolder.h"
#include "foundation/TraceProvider.h"
#include "foundation/otlp/ClosedPort.h"
#include "foundation/otlp/DefaultSpanProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace vexor::tracing {
namespace {

std::pair<std::string, std::string> tracedCompile(const std::string& code, const std::string& kwargs) {
  const ScopedSpan span("vexor.core", "compile_kadl()",
                        {{"compileKadl.kadlCode.sizeBytes", static_cast<std::int64_t>(code.size())}});
  return compileKadl(code, "OSKADV", "", 0, kwargs);
}

TEST(CompileTracingTest, NoCollectorListeningCostsTheCompileNothing) {
  const test::TempFolder waves;
  const std::string kwargs = "{\"wavepath\": \"" + waves.path().string() + "\"}";
  const std::string code = "var a = 1;\nwhile (a < 5) { a += 1; }\nsetUserReg(0, a);\n";
  const auto untraced = compileKadl(code, "OSKADV", "", 0, kwargs);

  const test::ClosedPort closed;
  ::setenv("OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", closed.endpoint().c_str(), 1);
  ::setenv("OTEL_EXPORTER_OTLP_TRACES_INSECURE", "true", 1);
  auto processor = makeDefaultSpanProcessor();
  ::unsetenv("OTEL_EXPORTER_OTLP_TRACES_ENDPOINT");
  ::unsetenv("OTEL_EXPORTER_OTLP_TRACES_INSECURE");
  const auto* batch = dynamic_cast<const BatchSpanProcessor*>(processor.get());
  ASSERT_NE(batch, nullptr);
  TraceProvider& front = TraceProvider::getInstance();
  front.configure(std::move(processor), getDefaultTessoraResource());

  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 600; ++i) {  // more than one batch: exports start during the loop
    ASSERT_EQ(tracedCompile(code, kwargs), untraced);
  }
  front.shutdown();  // exports what is left, to no one
  const auto elapsed = std::chrono::steady_clock::now() - start;
  front.disable();

  // A bound far above the real cost, so that only a stall fails it.
  EXPECT_LT(elapsed, std::chrono::seconds(60));
  EXPECT_GE(batch->failedExports(), 1u);
  EXPECT_EQ(batch->failedSpans() + batch->droppedSpans(), 600u);
}

}  // namespace
}  // namespace vexor::tracing
