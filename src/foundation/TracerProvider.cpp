/*
 * Owns a span processor and a resource copy holding each key once, hands out tracers that share
 * ownership of the provider, and passes flushes, shutdown and ended spans to the processor; the
 * atomic flag lets shutdown reach the processor once and stops later flushes.
 */
#include "foundation/TracerProvider.h"

#include "foundation/SpanProcessor.h"

#include <algorithm>

namespace vexor::tracing {
namespace {

// The attributes as a map: each key once, at its first place and value.
std::shared_ptr<const Attributes> makeResource(const Attributes& attributes) {
  auto resource = std::make_shared<Attributes>();
  for (const auto& attribute : attributes) {
    const bool seen = std::any_of(resource->begin(), resource->end(), [&](const auto& kept) {
      return kept.first == attribute.first;
    });
    if (!seen) resource->push_back(attribute);
  }
  return resource;
}

}  // namespace

std::shared_ptr<TracerProvider> TracerProvider::create(std::unique_ptr<SpanProcessor> processor,
                                                       const Attributes& resource) {
  // The constructor is private, so make_shared cannot reach it; a shared_ptr owner is required
  // because getTracer calls shared_from_this.
  return std::shared_ptr<TracerProvider>(new TracerProvider(std::move(processor), resource));
}

TracerProvider::TracerProvider(std::unique_ptr<SpanProcessor> processor, const Attributes& resource)
    : processor_(std::move(processor)), resource_(makeResource(resource)) {}

TracerProvider::~TracerProvider() = default;

Tracer TracerProvider::getTracer(std::string name) {
  return Tracer(shared_from_this(), std::move(name));
}

void TracerProvider::forceFlush(std::chrono::microseconds timeout) {
  if (processor_ && !shutDown_) processor_->forceFlush(timeout);
}

void TracerProvider::shutdown() {
  // exchange lets only the first caller, on any thread, reach the processor's shutdown.
  if (processor_ && !shutDown_.exchange(true)) processor_->shutdown();
}

void TracerProvider::endSpan(SpanData span) {
  if (processor_) processor_->onEnd(std::move(span));
}

}  // namespace vexor::tracing
