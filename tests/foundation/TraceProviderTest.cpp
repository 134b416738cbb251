/*
 * Checks the front that holds an optional TracerProvider: enable counts only once configure has
 * installed a provider, disable keeps the provider but stops flush and shutdown from reaching its
 * processor, and a second configure replaces the first and destroys its processor.
 * RecordingSpanProcessor writes the calls it gets into a shared ProcessorCalls, which the test
 * reads after the processor has been moved away.
 */
#include "foundation/TraceProvider.h"

#include "foundation/RecordingSpanProcessor.h"
#include "foundation/ScopedSpan.h"
#include "foundation/SpanScope.h"
#include "foundation/TessoraVersion.h"
#include "foundation/TraceResource.h"
#include "foundation/TracerProvider.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace vexor::tracing;

namespace {

// The calls record is shared, so it stays readable after the processor handed to configure is
// gone.
std::unique_ptr<RecordingSpanProcessor> recording(const std::shared_ptr<ProcessorCalls>& calls) {
  return std::make_unique<RecordingSpanProcessor>(calls);
}

}  // namespace

TEST(TraceProviderTest, EnableWithoutConfigureCountsAsDisabled) {
  TraceProvider front;
  EXPECT_FALSE(front.isEnabled());
  EXPECT_EQ(front.getProvider(), nullptr);
  front.enable();
  EXPECT_FALSE(front.isEnabled());
  EXPECT_EQ(front.getProvider(), nullptr);
  front.forceFlush();
  front.shutdown();
}

TEST(TraceProviderTest, FlushAndShutdownReachTheProcessorOnlyWhileEnabled) {
  TraceProvider front;
  auto calls = std::make_shared<ProcessorCalls>();
  front.configure(recording(calls), {});
  EXPECT_TRUE(front.isEnabled());
  ASSERT_NE(front.getProvider(), nullptr);

  front.disable();
  EXPECT_FALSE(front.isEnabled());
  EXPECT_NE(front.getProvider(), nullptr);  // the provider stays in place
  front.forceFlush();
  front.shutdown();
  EXPECT_TRUE(calls->flushes.empty());
  EXPECT_EQ(calls->shutdowns, 0);

  front.enable();
  front.forceFlush();
  // A flush through the front passes the largest microseconds value as its timeout.
  EXPECT_EQ(calls->flushes, (std::vector<std::chrono::microseconds>{std::chrono::microseconds::max()}));
  front.shutdown();
  EXPECT_EQ(calls->shutdowns, 1);
}

TEST(TraceProviderTest, ConfigureReplacesAndReleasesThePreviousProvider) {
  TraceProvider front;
  auto first = std::make_shared<ProcessorCalls>();
  auto second = std::make_shared<ProcessorCalls>();
  front.configure(recording(first), {});
  front.disable();
  // Configuring while disabled turns the front on again, and the new provider's resource equals
  // what TraceResource::create builds from the given attributes.
  front.configure(recording(second), {{"k", std::string("v")}});
  EXPECT_TRUE(first->destroyed);
  EXPECT_TRUE(front.isEnabled());
  EXPECT_EQ(*front.getProvider()->resource(), TraceResource::create({{"k", std::string("v")}}));
}

TEST(TraceProviderTest, DefaultResourceNamesThisBuild) {
  const Attributes& resource = getDefaultTessoraResource();
  EXPECT_EQ(&resource, &getDefaultTessoraResource());
  const std::string full(vexor::TessoraVersion::fullVersion);
  // service.version drops the build number, keeping the first five characters of fullVersion.
  const Attributes expected = {
      {"service.name", std::string("tessora")},
      {"service.namespace", std::string("vexor")},
      {"service.version", full.substr(0, 5)},  // "YY.MM"
      {"service.commitHash", std::string(vexor::TessoraVersion::commitHash)},
  };
  EXPECT_EQ(resource, expected);
}

// The process-wide provider, never configured in a fresh process: enabling it
// leaves nothing to trace with, and a span neither records nor opens a scope.
TEST(TraceProviderDeathTest, NeverConfiguredProcessTracesNothing) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, not a fork
  // The child writes its verdict to stderr, which EXPECT_EXIT matches whole, and leaves with _Exit
  // so no exit handlers or static destructors run.
  EXPECT_EXIT(
      {
        TraceProvider& front = TraceProvider::getInstance();
        front.enable();
        bool empty = !front.isEnabled() && front.getProvider() == nullptr;
        {
          ScopedSpan span("vexor.core", "compile_kadl()", {{"n", std::int64_t{1}}});
          empty = empty && SpanScope::currentSpan() == nullptr;
        }
        front.forceFlush();
        front.shutdown();
        std::fputs(empty ? "empty" : "traced", stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^empty$");
  GTEST_FLAG_SET(death_test_style, style);
}
