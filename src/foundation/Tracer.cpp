#include "foundation/Tracer.h"

#include "foundation/Span.h"
#include "foundation/SpanScope.h"
#include "foundation/TracerProvider.h"

#include <algorithm>
#include <atomic>
#include <random>

namespace vexor::tracing {
namespace {

std::atomic<std::uint64_t> lastSpanId{0};

// Trace ids are random, so that traces of different processes do not meet in
// a collector; each thread draws from a generator of its own.
std::mt19937_64 seededGenerator() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
  return std::mt19937_64(seed);
}

TraceId newTraceId() {
  thread_local std::mt19937_64 generator = seededGenerator();
  TraceId id{};
  while (std::all_of(id.begin(), id.end(), [](std::uint8_t byte) { return byte == 0; })) {
    for (std::size_t i = 0; i < id.size(); i += 8) {
      const std::uint64_t bits = generator();
      for (std::size_t j = 0; j < 8; ++j) id[i + j] = static_cast<std::uint8_t>(bits >> (8 * j));
    }
  }
  return id;
}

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
  if (const auto parent = SpanScope::currentSpan()) {
    data.parentSpanId = parent->data().spanId;
    data.traceId = parent->data().traceId;
  } else {
    data.traceId = newTraceId();
  }
  return std::make_shared<Span>(provider_, std::move(data));
}

}  // namespace vexor::tracing
