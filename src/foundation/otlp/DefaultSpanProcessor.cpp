/*
 * Builds the default tracing pipeline: an OTLP gRPC exporter configured from the environment,
 * inside a batch processor that the caller owns.
 */
#include "foundation/otlp/DefaultSpanProcessor.h"

#include "foundation/BatchSpanProcessor.h"
#include "foundation/otlp/OtlpGrpcExporter.h"

#include <utility>

namespace vexor::tracing {

std::unique_ptr<SpanProcessor> makeDefaultSpanProcessor() {
  OtlpExporterOptions exporterOptions = OtlpExporterOptions::fromEnvironment();
  BatchSpanProcessorOptions options;
  options.maxQueueSize = 2048;
  options.scheduleDelay = std::chrono::milliseconds(5000);
  options.maxExportBatchSize = 512;
  // This is read before the options are moved into the exporter below, so the processor waits as
  // long as one gRPC deadline.
  options.exportTimeout = exporterOptions.timeout;
  return std::make_unique<BatchSpanProcessor>(
      std::make_unique<OtlpGrpcExporter>(std::move(exporterOptions)), options);
}

}  // namespace vexor::tracing
