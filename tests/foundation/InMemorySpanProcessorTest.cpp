/*
 * Tests InMemorySpanProcessor. With capacity N it keeps only the N most recently ended spans, in
 * the order they ended, and capacity 0 keeps none. After shutdown, further onEnd calls are dropped
 * while earlier spans stay. The named and names helpers build spans and read them back by name
 * only.
 */
#include "foundation/InMemorySpanProcessor.h"

#include <gtest/gtest.h>

using namespace vexor::tracing;

namespace {

SpanData named(const std::string& name) {
  SpanData span;
  span.name = name;
  return span;
}

std::vector<std::string> names(const InMemorySpanProcessor& processor) {
  std::vector<std::string> result;
  for (const auto& span : processor.spans()) result.push_back(span.name);
  return result;
}

}  // namespace

TEST(InMemorySpanProcessorTest, KeepsTheNewestSpansUpToItsCapacity) {
  InMemorySpanProcessor processor(2);
  processor.onEnd(named("a"));
  EXPECT_EQ(names(processor), (std::vector<std::string>{"a"}));
  processor.onEnd(named("b"));
  // At capacity 2 the third span pushes out the oldest one, "a".
  processor.onEnd(named("c"));
  EXPECT_EQ(names(processor), (std::vector<std::string>{"b", "c"}));

  InMemorySpanProcessor none(0);
  none.onEnd(named("a"));
  EXPECT_TRUE(none.spans().empty());
}

TEST(InMemorySpanProcessorTest, DropsSpansEndingAfterShutdown) {
  InMemorySpanProcessor processor;
  processor.onEnd(named("before"));
  processor.forceFlush(std::chrono::microseconds::max());
  EXPECT_FALSE(processor.isShutdown());
  processor.shutdown();
  EXPECT_TRUE(processor.isShutdown());
  processor.onEnd(named("after"));
  EXPECT_EQ(names(processor), (std::vector<std::string>{"before"}));
}
