#include "foundation/Tracer.h"

#include "foundation/Span.h"
#include "foundation/SpanScope.h"
#include "foundation/TracerProvider.h"

#include <atomic>

namespace vexor::tracing {
namespace {

std::atomic<std::uint64_t> lastSpanId{0};

}  // namespace

Tracer::Tracer(std::shared_ptr<TracerProvider> provider, std::string name)
    : provider_(std::move(provider)), name_(std::move(name)) {}

std::shared_ptr<Span> Tracer::startSpan(std::string name, Attributes attributes) const {
  SpanData data;
  data.tracerName = name_;
  data.name = std::move(name);
  data.attributes = std::move(attributes);
  data.resource = provider_->resource();
  data.spanId = ++lastSpanId;
  if (const auto parent = SpanScope::currentSpan()) data.parentSpanId = parent->data().spanId;
  return std::make_shared<Span>(provider_, std::move(data));
}

}  // namespace vexor::tracing
