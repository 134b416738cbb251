#pragma once
// The span processor a host configures tracing with unless it brings its own:
// batches of spans exported over OTLP/gRPC to the collector that the standard
// OpenTelemetry exporter environment variables name (localhost:4317 when
// they name none). Only hosts that trace link it, since it brings in gRPC.

#include "foundation/SpanProcessor.h"

#include <memory>

namespace vexor::tracing {

// A batch span processor (2048 queued spans at most, an export every 5000 ms
// or whenever 512 spans are waiting, a shutdown bounded by the exporter's
// time-out) over an OTLP gRPC exporter configured from the environment.
std::unique_ptr<SpanProcessor> makeDefaultSpanProcessor();

}  // namespace vexor::tracing
