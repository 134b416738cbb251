/*
 * Checks the logging throttle: a message text passes once per duration, the entries live in one
 * tracker shared by every throttle in the process, and a throttled record is judged by its text
 * alone, even while logging is off.
 */
#include "foundation/ThrottledLogRecord.h"

#include "foundation/LogCapture.h"
#include "foundation/LoggerThrottle.h"
#include "foundation/MessageTracker.h"

#include <gtest/gtest.h>

using namespace vexor::logging;
using detail::LoggerThrottle;
using detail::ThrottledLogRecord;

TEST(LoggerThrottleTest, ThrottlesShareTheProcessTracker) {
  LoggerThrottle hour(3600);
  LoggerThrottle other(3600);
  hour.clear();
  EXPECT_TRUE(hour.let("shared text"));
  EXPECT_FALSE(other.let("shared text"));
  EXPECT_TRUE(other.let("another text"));
  EXPECT_EQ(&detail::MessageTrackerSingleton::getInstance(), &detail::MessageTrackerSingleton::getInstance());
  other.clear();  // clears the entries of every throttle
  EXPECT_TRUE(hour.let("shared text"));
  EXPECT_TRUE(hour.let("another text"));
}

TEST(ThrottledLogRecordTest, RepeatsWithinTheDurationAreDropped) {
  // Clearing through a throwaway throttle empties the shared tracker, so texts from earlier tests
  // do not count as repeats.
  LoggerThrottle(0).clear();
  vexor::test::LogCapture log;
  for (int i = 0; i < 3; ++i) ThrottledLogRecord(Severity::warning, 3600) << "queue " << 7 << " full";
  ThrottledLogRecord(Severity::error, 3600) << "queue 7 full";  // the severity is not part of the message
  ThrottledLogRecord(Severity::info, 3600) << "queue 8 full";
  ASSERT_EQ(log.records().size(), 2u);
  EXPECT_EQ(log.records()[0].severity, Severity::warning);
  EXPECT_EQ(log.records()[0].message, "queue 7 full");
  EXPECT_EQ(log.records()[1].severity, Severity::info);
  EXPECT_EQ(log.records()[1].message, "queue 8 full");
}

TEST(ThrottledLogRecordTest, TheThrottleIsAskedEvenWhileLoggingIsOff) {
  LoggerThrottle(0).clear();
  ASSERT_FALSE(isEnabled());
  // This call enters the text in the throttle although nothing is logged, so the same record, once
  // capture is on, is dropped.
  ThrottledLogRecord(Severity::warning, 3600) << "before logging";
  vexor::test::LogCapture log;
  ThrottledLogRecord(Severity::warning, 3600) << "before logging";
  EXPECT_TRUE(log.records().empty());
}
