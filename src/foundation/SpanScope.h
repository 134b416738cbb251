#pragma once
// Makes a span the current one of the calling thread for the scope's
// lifetime; spans started meanwhile on that thread become its children.

#include <memory>

namespace vexor::tracing {

class Span;

class SpanScope {
 public:
  explicit SpanScope(std::shared_ptr<Span> span);
  // The span that was current before becomes current again.
  ~SpanScope();
  SpanScope(const SpanScope&) = delete;
  SpanScope& operator=(const SpanScope&) = delete;

  // The thread's current span; empty when no scope is open.
  static std::shared_ptr<Span> currentSpan();

 private:
  const Span* span_;
};

}  // namespace vexor::tracing
