#pragma once
// A span exporter that sends each batch to an OpenTelemetry collector as one
// OTLP Export call over gRPC. A collector that cannot be reached costs at
// most the time-out of one call on the processor's worker thread; the batch
// is then lost and reported as failed.

#include "foundation/SpanExporter.h"
#include "foundation/otlp/OtlpExporterOptions.h"

#include <memory>

namespace vexor::tracing {

class OtlpGrpcExporter : public SpanExporter {
 public:
  // Opens no connection yet: gRPC connects on the first export. A
  // certificate file that cannot be read (or exceeds 1 MiB) is logged, and
  // the system's trusted certificates are used instead, not the options'
  // certificate text.
  explicit OtlpGrpcExporter(OtlpExporterOptions options);
  ~OtlpGrpcExporter() override;
  OtlpGrpcExporter(const OtlpGrpcExporter&) = delete;
  OtlpGrpcExporter& operator=(const OtlpGrpcExporter&) = delete;

  // The spans grouped by resource, then by tracer name (the instrumentation
  // scope), in the order of their first span.
  ExportResult exportSpans(const std::vector<SpanData>& spans) override;
  void shutdown() override;

 private:
  struct Connection;  // keeps gRPC out of this header

  OtlpExporterOptions options_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace vexor::tracing
