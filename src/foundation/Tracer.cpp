#include "foundation/Tracer.h"

#include "foundation/EnvironmentVariables.h"
#include "foundation/Span.h"
#include "foundation/SpanScope.h"
#include "foundation/ThreadHeld.h"
#include "foundation/TracerProvider.h"

#include <algorithm>
#include <random>

namespace vexor::tracing {
namespace {

// Trace and span ids are random, so that traces and spans of different
// processes do not meet in a collector; each thread draws from a generator
// of its own.
std::mt19937_64& generator() {
  thread_local ThreadHeld<std::mt19937_64> generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(),
                       device(), device(), device(), device()};
    return ThreadHeld<std::mt19937_64>(seed);
  }();
  return *generator;
}

TraceId newTraceId() {
  TraceId id{};
  while (std::all_of(id.begin(), id.end(), [](std::uint8_t byte) { return byte == 0; })) {
    for (std::size_t i = 0; i < id.size(); i += 8) {
      const std::uint64_t bits = generator()();
      for (std::size_t j = 0; j < 8; ++j) id[i + j] = static_cast<std::uint8_t>(bits >> (8 * j));
    }
  }
  return id;
}

// 0 stands for no span.
std::uint64_t newSpanId() {
  std::uint64_t id = 0;
  while (id == 0) id = generator()();
  return id;
}

// A collector wants each key of a span once, and setting a key again replaces
// its value: a key given twice keeps its last value, at its first place.
Attributes withUniqueKeys(Attributes attributes) {
  Attributes unique;
  unique.reserve(attributes.size());
  for (auto& [key, value] : attributes) {
    EnvironmentVariables::put(unique, std::move(key), std::move(value));
  }
  return unique;
}

}  // namespace

Tracer::Tracer(std::shared_ptr<TracerProvider> provider, std::string name)
    : provider_(std::move(provider)), name_(std::move(name)) {}

std::shared_ptr<Span> Tracer::startSpan(std::string name, Attributes attributes) const {
  SpanData data;
  data.tracerName = name_;
  data.name = std::move(name);
  data.attributes = withUniqueKeys(std::move(attributes));
  data.resource = provider_->resource();
  data.spanId = newSpanId();
  if (const auto parent = SpanScope::currentSpan()) {
    data.parentSpanId = parent->data().spanId;
    data.traceId = parent->data().traceId;
  } else {
    data.traceId = newTraceId();
  }
  return std::make_shared<Span>(provider_, std::move(data));
}

}  // namespace vexor::tracing
