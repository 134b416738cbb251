/*
 * Checks TracerProvider and the spans its tracers start: a span ends into the provider's processor
 * when its last shared handle is released, carrying its tracer name, attributes, the provider's
 * resource and its final status. InMemorySpanProcessor keeps the ended spans for reading, so a raw
 * pointer to it is taken before ownership moves into the provider. Repeated attribute keys, a span
 * keeping its provider alive, and shutdown reaching the processor once are covered too.
 */
#include "foundation/TracerProvider.h"

#include "foundation/InMemorySpanProcessor.h"
#include "foundation/RecordingSpanProcessor.h"
#include "foundation/Span.h"

#include <gtest/gtest.h>

using namespace vexor::tracing;

TEST(TracerProviderTest, SpanEndsIntoTheProcessorWhenItsLastHandleGoes) {
  auto processor = std::make_unique<InMemorySpanProcessor>();
  InMemorySpanProcessor* spans = processor.get();
  auto provider = TracerProvider::create(std::move(processor),
                                         {{"service.name", std::string("s")}});
  auto span = provider->getTracer("lib").startSpan("work", {{"n", std::int64_t{3}}});
  // With a copy of the handle, the span stays open until both copies are reset.
  auto second = span;
  span.reset();
  EXPECT_TRUE(spans->spans().empty());
  second.reset();

  const auto ended = spans->spans();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].tracerName, "lib");
  EXPECT_EQ(ended[0].name, "work");
  EXPECT_EQ(ended[0].attributes, (Attributes{{"n", std::int64_t{3}}}));
  EXPECT_EQ(*ended[0].resource, (Attributes{{"service.name", std::string("s")}}));
  // Parent id zero: this span was started with no parent.
  EXPECT_EQ(ended[0].parentSpanId, 0u);
  EXPECT_LE(ended[0].startTime, ended[0].endTime);
  EXPECT_EQ(ended[0].status.code, SpanStatusCode::unset);
}

// Setting a key again replaces its value: a key given twice when the span
// starts is kept once, with its last value, at its first place.
TEST(TracerProviderTest, SpanKeepsTheLastValueOfAKey) {
  auto processor = std::make_unique<InMemorySpanProcessor>();
  InMemorySpanProcessor* spans = processor.get();
  auto provider = TracerProvider::create(std::move(processor), {});
  // The returned handle is never stored, so the span ends as soon as this statement finishes.
  provider->getTracer("lib").startSpan(
      "work", {{"a", std::string("1")}, {"b", true}, {"a", std::string("2")}, {"c", 0.5}, {"b", false}});

  const auto ended = spans->spans();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].attributes,
            (Attributes{{"a", std::string("2")}, {"b", false}, {"c", 0.5}}));
}

// The status a span ends with; a description belongs to an error only.
TEST(TracerProviderTest, SpanEndsWithTheStatusLastSet) {
  auto processor = std::make_unique<InMemorySpanProcessor>();
  InMemorySpanProcessor* spans = processor.get();
  auto provider = TracerProvider::create(std::move(processor), {});
  auto failed = provider->getTracer("lib").startSpan("failed", {});
  failed->setStatus(SpanStatusCode::ok);
  failed->setStatus(SpanStatusCode::error, "no wave");
  failed.reset();
  // The temporary handle ends this span at once, so the ended list holds "failed" first and "done"
  // second.
  provider->getTracer("lib").startSpan("done", {})->setStatus(SpanStatusCode::ok, "ignored");

  const auto ended = spans->spans();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].status.code, SpanStatusCode::error);
  EXPECT_EQ(ended[0].status.description, "no wave");
  EXPECT_EQ(ended[1].status.code, SpanStatusCode::ok);
  EXPECT_EQ(ended[1].status.description, "");
}

// A span keeps its provider, and so its processor, alive: released last, it
// still ends into the processor it started with.
TEST(TracerProviderTest, SpanOutlivingItsProviderHandleStillEnds) {
  auto calls = std::make_shared<ProcessorCalls>();
  auto provider =
      TracerProvider::create(std::make_unique<RecordingSpanProcessor>(calls), {});
  auto span = provider->getTracer("lib").startSpan("work", {});
  // Dropping the provider handle leaves the processor alive while the span still holds the
  // provider.
  provider.reset();
  EXPECT_FALSE(calls->destroyed);
  span.reset();
  EXPECT_EQ(calls->ended, 1);
  EXPECT_TRUE(calls->destroyed);
}

TEST(TracerProviderTest, ResourceKeepsTheFirstValueOfAKey) {
  auto provider = TracerProvider::create(
      std::make_unique<InMemorySpanProcessor>(),
      {{"a", std::string("1")}, {"b", true}, {"a", std::string("2")}, {"c", 0.5}});
  // Unlike span attributes, the resource keeps a repeated key's first value.
  EXPECT_EQ(*provider->resource(),
            (Attributes{{"a", std::string("1")}, {"b", true}, {"c", 0.5}}));
}

TEST(TracerProviderTest, ShutsDownOnceThenFlushesNothing) {
  auto calls = std::make_shared<ProcessorCalls>();
  auto provider =
      TracerProvider::create(std::make_unique<RecordingSpanProcessor>(calls), {});
  provider->forceFlush(std::chrono::microseconds(5));
  // The second shutdown is not passed on, and the flush after shutdown reaches no processor, so
  // only the first flush, with its 5 microsecond timeout, is recorded.
  provider->shutdown();
  provider->shutdown();
  provider->forceFlush(std::chrono::microseconds(5));
  EXPECT_EQ(calls->shutdowns, 1);
  EXPECT_EQ(calls->flushes, (std::vector<std::chrono::microseconds>{std::chrono::microseconds(5)}));
}
