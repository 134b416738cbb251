#pragma once
// What a finished span hands to its span processor.

#include "foundation/AttributeValue.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace vexor::tracing {

// 16 random bytes shared by a span and all its descendants; never all zero.
using TraceId = std::array<std::uint8_t, 16>;

// Unset unless the code that owns the span says how its work ended.
enum class SpanStatusCode { unset = 0, ok = 1, error = 2 };

struct SpanStatus {
  SpanStatusCode code = SpanStatusCode::unset;
  // Why the work failed; kept for an error only.
  std::string description;
};

struct SpanData {
  std::string tracerName;
  std::string name;
  Attributes attributes;
  // The attributes of the provider that started the span.
  std::shared_ptr<const Attributes> resource;
  // The trace of the parent span, a new one for a span without a parent.
  TraceId traceId{};
  // Random and never 0, like the trace id; the parent is the span that was
  // current on the thread when this one started, 0 for none.
  std::uint64_t spanId = 0;
  std::uint64_t parentSpanId = 0;
  std::chrono::system_clock::time_point startTime;
  std::chrono::system_clock::time_point endTime;
  SpanStatus status;
};

}  // namespace vexor::tracing
