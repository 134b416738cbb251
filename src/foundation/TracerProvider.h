#pragma once
// A tracer provider: owns a span processor and the resource attributes that
// describe the traced service, and hands out tracers that record into them.

#include "foundation/AttributeValue.h"
#include "foundation/Tracer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace vexor::tracing {

class SpanProcessor;
struct SpanData;

class TracerProvider : public std::enable_shared_from_this<TracerProvider> {
 public:
  // The resource keeps the first value of a key given twice.
  static std::shared_ptr<TracerProvider> create(std::unique_ptr<SpanProcessor> processor,
                                                const Attributes& resource);
  ~TracerProvider();

  Tracer getTracer(std::string name);
  const std::shared_ptr<const Attributes>& resource() const { return resource_; }

  void forceFlush(std::chrono::microseconds timeout);
  // Shuts the processor down once; a later flush does nothing.
  void shutdown();

  // Hands a finished span to the processor.
  void endSpan(SpanData span);

 private:
  TracerProvider(std::unique_ptr<SpanProcessor> processor, const Attributes& resource);

  std::unique_ptr<SpanProcessor> processor_;
  std::shared_ptr<const Attributes> resource_;
  std::atomic<bool> shutDown_{false};
};

}  // namespace vexor::tracing
