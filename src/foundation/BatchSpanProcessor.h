#pragma once
// A span processor that queues finished spans and hands them to an exporter
// in batches from a worker thread of its own: the thread that ends a span
// never waits for the exporter, and a full queue drops spans rather than
// growing or blocking.

#include "foundation/SpanExporter.h"
#include "foundation/SpanProcessor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace vexor::tracing {

struct BatchSpanProcessorOptions {
  // Spans waiting for export; a span ending while the queue is full is
  // dropped and counted.
  std::size_t maxQueueSize = 2048;
  // The worker exports what is queued this long after its last export, or
  // as soon as a full batch is waiting.
  std::chrono::milliseconds scheduleDelay{5000};
  // Spans handed to the exporter at once.
  std::size_t maxExportBatchSize = 512;
  // The time-out of one export (the OTLP exporter's default): the shutdown
  // gives up what is still queued once its exports have taken this long in
  // all.
  std::chrono::milliseconds exportTimeout{10000};
};

class BatchSpanProcessor : public SpanProcessor {
 public:
  // Starts the worker. Throws Exception unless 0 < maxExportBatchSize <=
  // maxQueueSize and the delay and the time-out are positive.
  explicit BatchSpanProcessor(std::unique_ptr<SpanExporter> exporter,
                              const BatchSpanProcessorOptions& options = {});
  // Shuts down: what is queued is exported first.
  ~BatchSpanProcessor() override;
  BatchSpanProcessor(const BatchSpanProcessor&) = delete;
  BatchSpanProcessor& operator=(const BatchSpanProcessor&) = delete;

  void onEnd(SpanData span) override;
  // Exports every span queued before the call; returns when that is done
  // or the time-out has passed, whichever comes first.
  void forceFlush(std::chrono::microseconds timeout) override;
  // Exports what is queued, batch by batch, stops the worker and shuts the
  // exporter down; spans ending afterwards are dropped without counting. Once
  // the exports ending after the call have taken one export time-out in all,
  // the rest of the queue is given up. Later calls wait for the first to
  // finish.
  void shutdown() override;

  const BatchSpanProcessorOptions& options() const { return options_; }
  // Spans refused because the queue was full.
  std::uint64_t droppedSpans() const { return droppedSpans_; }
  // Exports that failed (the first one is logged as a warning), and the
  // spans lost: a failed export loses its batch, and the shutdown the rest of
  // the queue once its time is spent.
  std::uint64_t failedExports() const { return failedExports_; }
  std::uint64_t failedSpans() const { return failedSpans_; }

 private:
  void run();
  // Exports the queue in batches, releasing the lock around each export.
  void drain(std::unique_lock<std::mutex>& lock);
  void exportBatch(const std::vector<SpanData>& batch);

  const BatchSpanProcessorOptions options_;
  std::unique_ptr<SpanExporter> exporter_;

  std::mutex mutex_;
  std::condition_variable wake_;     // the worker waits on it
  std::condition_variable flushed_;  // callers of forceFlush wait on it
  std::deque<SpanData> queue_;
  // A flush asks for round flushRequested_; the worker reports the rounds it
  // has completed in flushDone_.
  std::uint64_t flushRequested_ = 0;
  std::uint64_t flushDone_ = 0;
  bool stopping_ = false;
  bool stopped_ = false;

  std::atomic<std::uint64_t> droppedSpans_{0};
  std::atomic<std::uint64_t> failedExports_{0};
  std::atomic<std::uint64_t> failedSpans_{0};

  std::once_flag shutdownOnce_;
  std::thread worker_;  // last: starts once everything above is built
};

}  // namespace vexor::tracing
