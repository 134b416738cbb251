#pragma once
// A span processor that keeps the most recent finished spans in memory for
// the host (or a test) to read back.

#include "foundation/SpanProcessor.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace vexor::tracing {

class InMemorySpanProcessor : public SpanProcessor {
 public:
  static constexpr std::size_t defaultCapacity = 1000;

  // Keeps at most `capacity` spans; when full, the oldest one makes room.
  explicit InMemorySpanProcessor(std::size_t capacity = defaultCapacity);

  void onEnd(SpanData span) override;
  void forceFlush(std::chrono::microseconds timeout) override;
  void shutdown() override;

  // The kept spans, oldest first.
  std::vector<SpanData> spans() const;
  bool isShutdown() const;

 private:
  mutable std::mutex mutex_;
  std::deque<SpanData> spans_;
  std::size_t capacity_;
  bool shutdown_ = false;
};

}  // namespace vexor::tracing
