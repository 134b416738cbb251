#include "foundation/BatchSpanProcessor.h"

#include "foundation/Exception.h"
#include "foundation/LogCapture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace vexor::tracing;

namespace {

constexpr auto generousWait = std::chrono::seconds(30);

// Keeps the size of every batch; can be made to fail, to throw, or to block
// until released.
struct ExporterState {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::size_t> batches;
  std::size_t spans = 0;
  bool fail = false;
  bool throws = false;
  bool blocked = false;
  bool shutDown = false;

  bool waitForSpans(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, generousWait, [&] { return spans >= count; });
  }
  void unblock() {
    {
      const std::lock_guard lock(mutex);
      blocked = false;
    }
    changed.notify_all();
  }
};

class FakeExporter : public SpanExporter {
 public:
  explicit FakeExporter(std::shared_ptr<ExporterState> state) : state_(std::move(state)) {}

  ExportResult exportSpans(const std::vector<SpanData>& spans) override {
    std::unique_lock lock(state_->mutex);
    state_->batches.push_back(spans.size());
    state_->spans += spans.size();
    state_->changed.notify_all();
    state_->changed.wait(lock, [&] { return !state_->blocked; });
    if (state_->throws) throw std::runtime_error("exporter threw");
    if (state_->fail) return {false, "collector unreachable"};
    return {};
  }
  void shutdown() override {
    const std::lock_guard lock(state_->mutex);
    state_->shutDown = true;
  }

 private:
  std::shared_ptr<ExporterState> state_;
};

SpanData span(std::uint64_t id) {
  SpanData data;
  data.name = "s";
  data.spanId = id;
  return data;
}

BatchSpanProcessorOptions options(std::size_t queue, std::chrono::milliseconds delay,
                                  std::size_t batch,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  BatchSpanProcessorOptions options;
  options.maxQueueSize = queue;
  options.scheduleDelay = delay;
  options.maxExportBatchSize = batch;
  options.exportTimeout = timeout;
  return options;
}

constexpr auto hour = std::chrono::hours(1);

}  // namespace

TEST(BatchSpanProcessorTest, RefusesOptionsItCannotWorkWith) {
  for (const auto& bad : {options(8, hour, 0), options(8, hour, 9),
                          options(8, std::chrono::milliseconds(0), 4),
                          options(8, hour, 4, std::chrono::milliseconds(0))}) {
    auto state = std::make_shared<ExporterState>();
    EXPECT_THROW(BatchSpanProcessor(std::make_unique<FakeExporter>(state), bad), vexor::Exception);
  }
  const BatchSpanProcessorOptions defaults;
  EXPECT_EQ(defaults.maxQueueSize, 2048u);
  EXPECT_EQ(defaults.scheduleDelay, std::chrono::milliseconds(5000));
  EXPECT_EQ(defaults.maxExportBatchSize, 512u);
  EXPECT_EQ(defaults.exportTimeout, std::chrono::milliseconds(10000));
}

// With an hour's delay only a full batch, a flush or the shutdown exports.
TEST(BatchSpanProcessorTest, ExportsAFullBatchAtOnceAndTheRestOnFlush) {
  auto state = std::make_shared<ExporterState>();
  BatchSpanProcessor processor(std::make_unique<FakeExporter>(state), options(64, hour, 4));
  for (std::uint64_t id = 1; id <= 4; ++id) processor.onEnd(span(id));
  ASSERT_TRUE(state->waitForSpans(4));
  processor.onEnd(span(5));
  processor.onEnd(span(6));
  processor.forceFlush(std::chrono::microseconds::max());
  {
    const std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->batches, (std::vector<std::size_t>{4, 2}));
  }
  processor.shutdown();
  EXPECT_TRUE(state->shutDown);
}

TEST(BatchSpanProcessorTest, ExportsAfterTheDelayWithoutAFlush) {
  auto state = std::make_shared<ExporterState>();
  BatchSpanProcessor processor(std::make_unique<FakeExporter>(state),
                               options(64, std::chrono::milliseconds(20), 32));
  processor.onEnd(span(1));
  EXPECT_TRUE(state->waitForSpans(1));
}

// While the exporter is stuck, the queue fills up to its limit and further
// spans are dropped at once; the thread that ends them never waits.
TEST(BatchSpanProcessorTest, FullQueueDropsAndCountsSpans) {
  auto state = std::make_shared<ExporterState>();
  state->blocked = true;
  BatchSpanProcessor processor(std::make_unique<FakeExporter>(state), options(8, hour, 2));
  processor.onEnd(span(1));
  processor.onEnd(span(2));
  ASSERT_TRUE(state->waitForSpans(2));  // that batch is in the stuck export
  for (std::uint64_t id = 3; id <= 13; ++id) processor.onEnd(span(id));
  EXPECT_EQ(processor.droppedSpans(), 3u);
  processor.forceFlush(std::chrono::milliseconds(10));  // gives up after its time-out
  state->unblock();
  processor.shutdown();
  const std::lock_guard lock(state->mutex);
  EXPECT_EQ(state->spans, 10u);
  EXPECT_EQ(state->batches, (std::vector<std::size_t>{2, 2, 2, 2, 2}));
}

TEST(BatchSpanProcessorTest, ShutdownExportsWhatIsQueuedAndThenNothing) {
  auto state = std::make_shared<ExporterState>();
  BatchSpanProcessor processor(std::make_unique<FakeExporter>(state), options(64, hour, 32));
  for (std::uint64_t id = 1; id <= 3; ++id) processor.onEnd(span(id));
  processor.shutdown();
  processor.onEnd(span(4));
  processor.forceFlush(std::chrono::microseconds::max());
  processor.shutdown();
  const std::lock_guard lock(state->mutex);
  EXPECT_EQ(state->batches, std::vector<std::size_t>{3});
  EXPECT_TRUE(state->shutDown);
  EXPECT_EQ(processor.droppedSpans(), 0u);
}

TEST(BatchSpanProcessorTest, FailuresAreCountedAndTheFirstIsLogged) {
  vexor::test::LogCapture log;
  auto state = std::make_shared<ExporterState>();
  state->fail = true;
  BatchSpanProcessor processor(std::make_unique<FakeExporter>(state), options(64, hour, 8));
  for (std::uint64_t id = 1; id <= 5; ++id) processor.onEnd(span(id));
  processor.forceFlush(std::chrono::microseconds::max());
  processor.onEnd(span(6));
  processor.forceFlush(std::chrono::microseconds::max());
  {
    const std::lock_guard lock(state->mutex);
    state->fail = false;
    state->throws = true;
  }
  processor.onEnd(span(7));
  processor.shutdown();
  EXPECT_EQ(processor.failedExports(), 3u);
  EXPECT_EQ(processor.failedSpans(), 7u);
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].severity, vexor::logging::Severity::warning);
  EXPECT_NE(log.records()[0].message.find("collector unreachable"), std::string::npos);
}

// Shutting down, a failed export loses its batch only: every batch queued
// behind it is still handed to the exporter, each on its own.
TEST(BatchSpanProcessorTest, ShutdownExportsEveryBatchThoughExportsFail) {
  auto state = std::make_shared<ExporterState>();
  state->fail = true;
  BatchSpanProcessor processor(std::make_unique<FakeExporter>(state), options(16, hour, 2));
  for (std::uint64_t id = 1; id <= 7; ++id) processor.onEnd(span(id));
  processor.shutdown();
  EXPECT_EQ(processor.failedSpans(), 7u);
  const std::lock_guard lock(state->mutex);
  EXPECT_EQ(state->spans, 7u);
  EXPECT_EQ(processor.failedExports(), state->batches.size());
  EXPECT_TRUE(state->shutDown);
}

// Shutting down, the exports may take one export time-out in all: then what
// is still queued is given up, so that a collector that does not answer
// holds the shutdown up once, not once per batch. A slow export that
// succeeds spends that time as much as one that fails.
TEST(BatchSpanProcessorTest, ShutdownGivesUpOnceItsExportsTookOneTimeOut) {
  constexpr auto timeout = std::chrono::milliseconds(20);
  auto state = std::make_shared<ExporterState>();
  state->blocked = true;
  BatchSpanProcessor processor(std::make_unique<FakeExporter>(state), options(8, hour, 2, timeout));
  processor.onEnd(span(1));
  processor.onEnd(span(2));
  ASSERT_TRUE(state->waitForSpans(2));  // that export is stuck until unblocked
  for (std::uint64_t id = 3; id <= 10; ++id) processor.onEnd(span(id));  // a full queue
  std::thread stopper([&processor] { processor.shutdown(); });
  // A span meeting the full queue counts as dropped until the shutdown has
  // begun.
  const auto deadline = std::chrono::steady_clock::now() + generousWait;
  for (std::uint64_t dropped = processor.droppedSpans();; dropped = processor.droppedSpans()) {
    processor.onEnd(span(11));
    if (processor.droppedSpans() == dropped || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::yield();
  }
  std::this_thread::sleep_for(2 * timeout);  // the stuck export ends during the shutdown
  state->unblock();
  stopper.join();
  EXPECT_EQ(processor.failedExports(), 0u);
  EXPECT_EQ(processor.failedSpans(), 8u);
  const std::lock_guard lock(state->mutex);
  EXPECT_EQ(state->batches, std::vector<std::size_t>{2});
  EXPECT_TRUE(state->shutDown);
}

// Every span ended on any thread is either exported or counted as dropped.
TEST(BatchSpanProcessorTest, SpansFromManyThreadsAreExportedOrCounted) {
  auto state = std::make_shared<ExporterState>();
  BatchSpanProcessor processor(std::make_unique<FakeExporter>(state),
                               options(64, std::chrono::milliseconds(1), 16));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&processor, t] {
      for (std::uint64_t i = 0; i < 500; ++i) processor.onEnd(span(static_cast<std::uint64_t>(t) * 1000 + i));
    });
  }
  for (auto& thread : threads) thread.join();
  processor.shutdown();
  const std::lock_guard lock(state->mutex);
  EXPECT_EQ(state->spans + processor.droppedSpans(), 2000u);
  for (const std::size_t batch : state->batches) EXPECT_LE(batch, 16u);
}
