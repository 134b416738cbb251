#include "foundation/MessageTracker.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vexor::logging::detail;

namespace {

constexpr int64_t second = 1'000'000'000;

// Checks texts against one tracker at chosen instants.
class Tracker {
 public:
  bool check(const char* text, int64_t durationSeconds, int64_t at) {
    return tracker_.isFresh(TrackedMessage(text, durationSeconds, at));
  }
  MessageTracker& tracker() { return tracker_; }

 private:
  MessageTracker tracker_;
};

int64_t fakeNow = 0;
int64_t fakeClock() { return fakeNow; }

}  // namespace

TEST(MessageTrackerTest, ARepeatPassesOnlyAfterTheWindow) {
  Tracker t;
  EXPECT_TRUE(t.check("a", 5, 0));
  EXPECT_FALSE(t.check("a", 5, 5 * second));  // an age equal to the window is not enough
  EXPECT_TRUE(t.check("a", 5, 5 * second + 1));

  EXPECT_TRUE(t.check("zero", 0, 100));
  EXPECT_FALSE(t.check("zero", 0, 100));  // the same time stamp
  EXPECT_TRUE(t.check("zero", 0, 101));
}

TEST(MessageTrackerTest, SuppressedRepeatsDoNotRenewTheWindow) {
  Tracker t;
  std::vector<int> passed;
  for (int s = 0; s <= 25; ++s) {
    if (t.check("loop", 10, s * second)) passed.push_back(s);
  }
  EXPECT_EQ(passed, (std::vector<int>{0, 11, 22}));
}

TEST(MessageTrackerTest, TextsAreThrottledApart) {
  Tracker t;
  EXPECT_TRUE(t.check("a", 10, 0));
  EXPECT_TRUE(t.check("b", 10, 1));
  EXPECT_TRUE(t.check("", 10, 2));  // the empty text is tracked like any other
  EXPECT_FALSE(t.check("a", 10, 3));
  EXPECT_FALSE(t.check("b", 10, 4));
  EXPECT_FALSE(t.check("", 10, 5));
}

TEST(MessageTrackerTest, TheHeldEntryKeepsItsOwnDuration) {
  Tracker longHeld;
  EXPECT_TRUE(longHeld.check("a", 100, 0));
  EXPECT_TRUE(longHeld.check("a", 5, 6 * second));     // passes by its own window, but the held entry
  EXPECT_FALSE(longHeld.check("a", 100, 12 * second));  // is still the one from 0, not one from 6

  Tracker shortHeld;
  EXPECT_TRUE(shortHeld.check("a", 5, 0));
  EXPECT_FALSE(shortHeld.check("a", 100, 6 * second));   // suppressed, while the stale entry is dropped
  EXPECT_TRUE(shortHeld.check("a", 100, 6 * second + 1));
}

TEST(MessageTrackerTest, AnyCheckDropsEntriesWhoseWindowHasPassed) {
  Tracker t;
  EXPECT_TRUE(t.check("once", 10, 0));
  EXPECT_TRUE(t.check("alive", 100, 0));
  EXPECT_TRUE(t.check("other", 10, 11 * second));  // drops "once", keeps "alive"
  EXPECT_TRUE(t.check("once", 100, 12 * second));
  EXPECT_FALSE(t.check("alive", 100, 13 * second));
}

TEST(MessageTrackerTest, ClearForgetsEverything) {
  Tracker t;
  EXPECT_TRUE(t.check("a", 100, 0));
  EXPECT_TRUE(t.check("b", 100, 0));
  t.tracker().clear();
  EXPECT_TRUE(t.check("a", 100, 1));
  EXPECT_TRUE(t.check("b", 100, 1));
}

// Durations beyond ±9,223,372,036 s do not fit 64-bit nanoseconds; they
// saturate instead of wrapping into a window of the other sign.
TEST(MessageTrackerTest, HugeDurationsSaturate) {
  EXPECT_EQ(TrackedMessage("x", 9'223'372'036, 0).window(), 9'223'372'036 * second);
  EXPECT_EQ(TrackedMessage("x", 9'223'372'037, 0).window(), INT64_MAX);
  EXPECT_EQ(TrackedMessage("x", INT64_MAX, 0).window(), INT64_MAX);
  EXPECT_EQ(TrackedMessage("x", -9'223'372'037, 0).window(), INT64_MIN);

  Tracker t;
  EXPECT_TRUE(t.check("forever", 10'000'000'000, 0));
  EXPECT_FALSE(t.check("forever", 10'000'000'000, 9'000'000'000 * second));
  EXPECT_TRUE(t.check("late", INT64_MAX, INT64_MAX - 1));  // expiry beyond 64 bits
  EXPECT_FALSE(t.check("late", INT64_MAX, INT64_MAX));
  EXPECT_TRUE(t.check("never", -10'000'000'000, 0));
  EXPECT_TRUE(t.check("never", -10'000'000'000, 0));
}

TEST(MessageTrackerTest, TheTextFormReadsTheTrackersClock) {
  MessageTracker tracker(fakeClock);
  fakeNow = 1000;
  EXPECT_TRUE(tracker.isFresh("tick", 1));
  fakeNow += second;
  EXPECT_FALSE(tracker.isFresh("tick", 1));
  fakeNow += 1;
  EXPECT_TRUE(tracker.isFresh("tick", 1));
}
