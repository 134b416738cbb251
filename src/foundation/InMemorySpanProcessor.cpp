/*
 * Keeps the latest finished spans in a bounded deque guarded by one mutex: onEnd appends them,
 * spans copies them out oldest first, and shutdown stops keeping new ones.
 */
#include "foundation/InMemorySpanProcessor.h"

namespace vexor::tracing {

InMemorySpanProcessor::InMemorySpanProcessor(std::size_t capacity) : capacity_(capacity) {}

void InMemorySpanProcessor::onEnd(SpanData span) {
  const std::lock_guard lock(mutex_);
  if (shutdown_ || capacity_ == 0) return;
  // When full, the oldest span is dropped: with capacity 2 holding A and B, ending C leaves B and
  // C.
  if (spans_.size() == capacity_) spans_.pop_front();
  spans_.push_back(std::move(span));
}

// Spans are kept as they end: there is nothing to hand on.
void InMemorySpanProcessor::forceFlush(std::chrono::microseconds /*timeout*/) {}

void InMemorySpanProcessor::shutdown() {
  const std::lock_guard lock(mutex_);
  shutdown_ = true;
}

std::vector<SpanData> InMemorySpanProcessor::spans() const {
  const std::lock_guard lock(mutex_);
  return {spans_.begin(), spans_.end()};
}

bool InMemorySpanProcessor::isShutdown() const {
  const std::lock_guard lock(mutex_);
  return shutdown_;
}

}  // namespace vexor::tracing
