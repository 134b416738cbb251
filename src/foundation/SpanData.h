#pragma once
// What a finished span hands to its span processor.

#include "foundation/AttributeValue.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace vexor::tracing {

struct SpanData {
  std::string tracerName;
  std::string name;
  Attributes attributes;
  // The attributes of the provider that started the span.
  std::shared_ptr<const Attributes> resource;
  // Unique within the process; the parent is the span that was current on
  // the thread when this one started, 0 for none.
  std::uint64_t spanId = 0;
  std::uint64_t parentSpanId = 0;
  std::chrono::system_clock::time_point startTime;
  std::chrono::system_clock::time_point endTime;
};

}  // namespace vexor::tracing
