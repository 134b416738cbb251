#include "foundation/ScopedSpan.h"

#include "foundation/InMemorySpanProcessor.h"
#include "foundation/RecordingSpanProcessor.h"
#include "foundation/Span.h"
#include "foundation/SpanScope.h"
#include "foundation/TraceProvider.h"
#include "foundation/TraceResource.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vexor::tracing;

namespace {

// Each test traces into a fresh in-memory processor of the process-wide
// provider and leaves tracing off.
class ScopedSpanTest : public ::testing::Test {
 protected:
  void SetUp() override { spans_ = configureInMemory(); }
  void TearDown() override { TraceProvider::getInstance().disable(); }

  static InMemorySpanProcessor* configureInMemory() {
    auto processor = std::make_unique<InMemorySpanProcessor>();
    InMemorySpanProcessor* spans = processor.get();
    TraceProvider::getInstance().configure(std::move(processor), getDefaultTessoraResource());
    return spans;
  }

  InMemorySpanProcessor* spans_ = nullptr;
};

}  // namespace

TEST_F(ScopedSpanTest, RecordsOneSpanWithItsAttributes) {
  const Attributes attributes = {
      {"compileKadl.kadlCode.sizeBytes", std::int64_t{12}},
      {"compileKadl.device.type", std::string("BELTA8")},
      {"compileKadl.options", std::string("[]")},
  };
  {
    ScopedSpan span("vexor.core", "compile_kadl()", attributes);
    ASSERT_NE(SpanScope::currentSpan(), nullptr);
    EXPECT_EQ(SpanScope::currentSpan()->data().name, "compile_kadl()");
    EXPECT_TRUE(spans_->spans().empty());  // not ended while in scope
  }
  EXPECT_EQ(SpanScope::currentSpan(), nullptr);
  const auto ended = spans_->spans();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].tracerName, "vexor.core");
  EXPECT_EQ(ended[0].name, "compile_kadl()");
  EXPECT_EQ(ended[0].attributes, attributes);
  EXPECT_EQ(*ended[0].resource, TraceResource::create(getDefaultTessoraResource()));
}

TEST_F(ScopedSpanTest, NestedSpanIsAChildOfTheCurrentOne) {
  std::uint64_t outerId = 0;
  {
    ScopedSpan outer("t", "outer");
    outerId = SpanScope::currentSpan()->data().spanId;
    {
      ScopedSpan inner("t", "inner");
      EXPECT_NE(SpanScope::currentSpan()->data().spanId, outerId);
    }
    EXPECT_EQ(SpanScope::currentSpan()->data().spanId, outerId);
  }
  const auto ended = spans_->spans();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].name, "inner");
  EXPECT_EQ(ended[0].parentSpanId, outerId);
  EXPECT_EQ(ended[1].name, "outer");
  EXPECT_EQ(ended[1].parentSpanId, 0u);
  // the child shares its parent's trace; a new root starts a trace of its own
  EXPECT_EQ(ended[0].traceId, ended[1].traceId);
  EXPECT_NE(ended[1].traceId, TraceId{});
  { ScopedSpan next("t", "next"); }
  EXPECT_NE(spans_->spans().back().traceId, ended[1].traceId);
}

TEST_F(ScopedSpanTest, DisabledProviderRecordsNothing) {
  TraceProvider::getInstance().disable();
  {
    ScopedSpan span("t", "off", {{"k", true}});
    EXPECT_EQ(SpanScope::currentSpan(), nullptr);
  }
  EXPECT_TRUE(spans_->spans().empty());
}

// A span open while the provider is replaced ends into the processor it
// started with, not into the new one.
TEST_F(ScopedSpanTest, SpanOpenAcrossReconfigurationKeepsItsProcessor) {
  auto calls = std::make_shared<ProcessorCalls>();
  TraceProvider::getInstance().configure(std::make_unique<RecordingSpanProcessor>(calls), {});
  InMemorySpanProcessor* second = nullptr;
  {
    ScopedSpan span("t", "across");
    second = configureInMemory();
    EXPECT_FALSE(calls->destroyed);  // the open span holds the old provider
  }
  EXPECT_EQ(calls->ended, 1);
  EXPECT_TRUE(calls->destroyed);
  EXPECT_TRUE(second->spans().empty());
}

// Each thread has its own current span: spans opened on several threads at
// once are all recorded, none a child of another thread's span.
TEST_F(ScopedSpanTest, ThreadsKeepTheirOwnCurrentSpan) {
  constexpr int threadCount = 4;
  constexpr int spansPerThread = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < spansPerThread; ++i) {
        ScopedSpan span("t", "worker");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto ended = spans_->spans();
  ASSERT_EQ(ended.size(), static_cast<std::size_t>(threadCount * spansPerThread));
  for (const auto& span : ended) EXPECT_EQ(span.parentSpanId, 0u);
}
