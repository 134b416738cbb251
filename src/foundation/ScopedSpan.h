#pragma once
// A span around the lifetime of an object on the stack: while tracing is on
// it starts a span and makes it the thread's current one; while tracing is
// off (the compile road) it holds nothing and records nothing.

#include "foundation/AttributeValue.h"
#include "foundation/SpanScope.h"

#include <memory>
#include <optional>
#include <string_view>

namespace vexor::tracing {

class Span;

class ScopedSpan {
 public:
  ScopedSpan(std::string_view tracerName, std::string_view spanName);
  ScopedSpan(std::string_view tracerName, std::string_view spanName, Attributes attributes);
  // Closes the scope, then releases the span, which ends it.
  ~ScopedSpan();
  ScopedSpan(const ScopedSpan&) = delete;
  ScopedSpan& operator=(const ScopedSpan&) = delete;

 private:
  std::shared_ptr<Span> span_;
  std::optional<SpanScope> scope_;
};

}  // namespace vexor::tracing
