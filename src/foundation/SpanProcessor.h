#pragma once
// Receives the spans of a tracer provider as they end. Spans end on the
// threads that started them, so an implementation must take calls from
// several threads at once.

#include "foundation/SpanData.h"

#include <chrono>

namespace vexor::tracing {

class SpanProcessor {
 public:
  virtual ~SpanProcessor() = default;
  virtual void onEnd(SpanData span) = 0;
  // Hands on what is buffered, waiting at most the time-out.
  virtual void forceFlush(std::chrono::microseconds timeout) = 0;
  // Hands on what is buffered; spans ending afterwards are dropped.
  virtual void shutdown() = 0;
};

}  // namespace vexor::tracing
