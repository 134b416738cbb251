/*
 * Starts a span through the process-wide trace provider and keeps it current on this thread until
 * destruction; with tracing disabled both members stay empty.
 */
#include "foundation/ScopedSpan.h"

#include "foundation/Span.h"
#include "foundation/TraceProvider.h"
#include "foundation/TracerProvider.h"

#include <string>

namespace vexor::tracing {

ScopedSpan::ScopedSpan(std::string_view tracerName, std::string_view spanName)
    : ScopedSpan(tracerName, spanName, Attributes{}) {}

ScopedSpan::ScopedSpan(std::string_view tracerName, std::string_view spanName,
                       Attributes attributes) {
  const TraceProvider& front = TraceProvider::getInstance();
  if (!front.isEnabled()) return;
  const auto provider = front.getProvider();
  span_ = provider->getTracer(std::string(tracerName))
              .startSpan(std::string(spanName), std::move(attributes));
  // A tracer that returns no span opens no scope, so the thread's current span stays as it was.
  if (span_) scope_.emplace(span_);
}

ScopedSpan::~ScopedSpan() {
  scope_.reset();
  span_.reset();
}

}  // namespace vexor::tracing
