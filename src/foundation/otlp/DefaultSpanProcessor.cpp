#include "foundation/otlp/DefaultSpanProcessor.h"

#include "foundation/BatchSpanProcessor.h"
#include "foundation/otlp/OtlpGrpcExporter.h"

namespace vexor::tracing {

std::unique_ptr<SpanProcessor> makeDefaultSpanProcessor() {
  BatchSpanProcessorOptions options;
  options.maxQueueSize = 2048;
  options.scheduleDelay = std::chrono::milliseconds(5000);
  options.maxExportBatchSize = 512;
  return std::make_unique<BatchSpanProcessor>(
      std::make_unique<OtlpGrpcExporter>(OtlpExporterOptions::fromEnvironment()), options);
}

}  // namespace vexor::tracing
