#include "foundation/BatchSpanProcessor.h"

#include "foundation/Exception.h"
#include "foundation/LogRecord.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <vector>

namespace vexor::tracing {
namespace {

// Longer waits than this count as waiting without end: a deadline that far
// away would overflow the clock.
constexpr auto longestTimedWait = std::chrono::hours(24 * 365);

const BatchSpanProcessorOptions& checked(const BatchSpanProcessorOptions& options) {
  if (options.maxExportBatchSize == 0 || options.maxExportBatchSize > options.maxQueueSize) {
    VX_THROW(Exception("The span batch size must be between 1 and the queue size."));
  }
  if (options.scheduleDelay <= std::chrono::milliseconds::zero()) {
    VX_THROW(Exception("The delay between span exports must be positive."));
  }
  if (options.exportTimeout <= std::chrono::milliseconds::zero()) {
    VX_THROW(Exception("The time-out of a span export must be positive."));
  }
  return options;
}

}  // namespace

BatchSpanProcessor::BatchSpanProcessor(std::unique_ptr<SpanExporter> exporter,
                                       const BatchSpanProcessorOptions& options)
    : options_(checked(options)), exporter_(std::move(exporter)), worker_([this] { run(); }) {}

BatchSpanProcessor::~BatchSpanProcessor() { shutdown(); }

void BatchSpanProcessor::onEnd(SpanData span) {
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  if (queue_.size() >= options_.maxQueueSize) {
    ++droppedSpans_;
    return;
  }
  queue_.push_back(std::move(span));
  const bool batchReady = queue_.size() == options_.maxExportBatchSize;
  lock.unlock();
  if (batchReady) wake_.notify_one();
}

void BatchSpanProcessor::forceFlush(std::chrono::microseconds timeout) {
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  const std::uint64_t round = ++flushRequested_;
  wake_.notify_one();
  const auto done = [&] { return stopped_ || flushDone_ >= round; };
  if (timeout >= longestTimedWait) {
    flushed_.wait(lock, done);
  } else {
    flushed_.wait_for(lock, timeout, done);
  }
}

void BatchSpanProcessor::shutdown() {
  std::call_once(shutdownOnce_, [this] {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
  });
}

void BatchSpanProcessor::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait_for(lock, options_.scheduleDelay, [this] {
      return stopping_ || flushRequested_ != flushDone_ ||
             queue_.size() >= options_.maxExportBatchSize;
    });
    const bool stop = stopping_;
    const std::uint64_t round = flushRequested_;
    drain(lock);
    flushDone_ = round;
    if (stop) break;
    flushed_.notify_all();
  }
  stopped_ = true;
  lock.unlock();
  flushed_.notify_all();
  try {
    exporter_->shutdown();
  } catch (...) {  // the worker ends whatever the exporter does
  }
}

// A failed export loses its own batch; the spans behind it still go out, as
// a collector may fail one call and take the next, also while shutting down.
// The shutdown is bounded by time instead: once the exports that ended while
// shutting down have taken one export time-out in all, what is still queued
// is given up (counted as failed), so that a collector that does not answer
// holds the shutdown up for about one time-out rather than one per batch.
void BatchSpanProcessor::drain(std::unique_lock<std::mutex>& lock) {
  std::chrono::steady_clock::duration shutdownExportTime{};
  while (!queue_.empty()) {
    const auto end = queue_.begin() + static_cast<std::ptrdiff_t>(
                                          std::min(queue_.size(), options_.maxExportBatchSize));
    std::vector<SpanData> batch(std::make_move_iterator(queue_.begin()), std::make_move_iterator(end));
    queue_.erase(queue_.begin(), end);
    lock.unlock();
    const auto start = std::chrono::steady_clock::now();
    exportBatch(batch);
    const auto spent = std::chrono::steady_clock::now() - start;
    lock.lock();
    if (stopping_) shutdownExportTime += spent;
    // compared in milliseconds: a time-out near their largest overflows nanoseconds
    if (std::chrono::duration_cast<std::chrono::milliseconds>(shutdownExportTime) >=
        options_.exportTimeout) {
      failedSpans_ += queue_.size();
      queue_.clear();
    }
  }
}

// A failing exporter loses its batch and the compile goes on; the log tells
// of the first failure only, so that an absent collector does not flood it.
void BatchSpanProcessor::exportBatch(const std::vector<SpanData>& batch) {
  ExportResult result;
  try {
    result = exporter_->exportSpans(batch);
  } catch (const std::exception& e) {
    result = {false, e.what()};
  } catch (...) {
    result = {false, "unknown exception"};
  }
  if (result.success) return;
  failedSpans_ += batch.size();
  if (failedExports_++ == 0) {
    logging::detail::LogRecord(logging::Severity::warning)
        << "Exporting " << batch.size() << " spans failed: " << result.error
        << ". Further failures are counted, not logged.";
  }
}

}  // namespace vexor::tracing
