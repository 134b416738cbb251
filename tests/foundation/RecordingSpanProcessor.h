#pragma once
// A span processor for tests that counts the calls a provider makes on it and
// tells when it is destroyed.

#include "foundation/SpanProcessor.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace vexor::tracing {

struct ProcessorCalls {
  std::atomic<int> ended{0};
  std::atomic<int> shutdowns{0};
  std::vector<std::chrono::microseconds> flushes;
  bool destroyed = false;
};

class RecordingSpanProcessor : public SpanProcessor {
 public:
  explicit RecordingSpanProcessor(std::shared_ptr<ProcessorCalls> calls)
      : calls_(std::move(calls)) {}
  ~RecordingSpanProcessor() override { calls_->destroyed = true; }

  void onEnd(SpanData /*span*/) override { ++calls_->ended; }
  void forceFlush(std::chrono::microseconds timeout) override {
    calls_->flushes.push_back(timeout);
  }
  void shutdown() override { ++calls_->shutdowns; }

 private:
  std::shared_ptr<ProcessorCalls> calls_;
};

}  // namespace vexor::tracing
