#include "foundation/Span.h"

#include "foundation/TracerProvider.h"

namespace vexor::tracing {

Span::Span(std::shared_ptr<TracerProvider> provider, SpanData data)
    : provider_(std::move(provider)), data_(std::move(data)) {
  data_.startTime = std::chrono::system_clock::now();
}

void Span::setStatus(SpanStatusCode code, std::string description) {
  data_.status.code = code;
  data_.status.description = code == SpanStatusCode::error ? std::move(description) : std::string();
}

// A span that cannot be recorded (no memory for it, a failing processor) is
// lost; the traced code goes on.
Span::~Span() {
  try {
    data_.endTime = std::chrono::system_clock::now();
    provider_->endSpan(std::move(data_));
  } catch (...) {
  }
}

}  // namespace vexor::tracing
