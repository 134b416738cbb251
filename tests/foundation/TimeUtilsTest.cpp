/*
 * Checks formatTime on boost time points and on seconds since the epoch, in the compact and
 * slashed layouts, with custom format strings, in UTC or local time, and on values outside the
 * range it can convert. The TimeZone guard sets TZ and calls tzset so local conversion reads the
 * new zone, then restores or removes the previous value.
 */
#include "foundation/TimeUtils.h"

#include <boost/date_time/gregorian/greg_year.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <ctime>
#include <stdexcept>

using vexor::formatTime;
namespace pt = boost::posix_time;

namespace {

// Sets the process's time zone for one test and restores it afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // An unset TZ leaves previous_ empty, which the destructor takes as a reason to unset TZ
    // again; a TZ set to an empty string is unset as well.
    if (const char* old = std::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (previous_.empty()) {
      ::unsetenv("TZ");
    } else {
      ::setenv("TZ", previous_.c_str(), 1);
    }
    ::tzset();
  }

 private:
  std::string previous_;
};

}  // namespace

TEST(TimeUtilsTest, FormatsTimePoints) {
  const pt::ptime time(boost::gregorian::date(2024, 4, 12), pt::time_duration(15, 30, 12, 250));
  EXPECT_EQ(formatTime(time, true), "20240412_153012");
  EXPECT_EQ(formatTime(time, false), "2024/04/12 15:30:12");
  EXPECT_EQ(formatTime(time, "%H:%M:%S.%f"), "15:30:12.000250");
  EXPECT_EQ(formatTime(time, std::string("%Y-%m-%d")), "2024-04-12");
  EXPECT_EQ(formatTime(pt::ptime(), true), "not-a-date-time");
  EXPECT_EQ(formatTime(pt::ptime(pt::pos_infin), true), "+infinity");
}

TEST(TimeUtilsTest, FormatsSecondsSinceTheEpoch) {
  TimeZone zone("UTC");
  // The third argument selects local time; with TZ at UTC both choices agree, and -1 gives the
  // last second before the epoch.
  EXPECT_EQ(formatTime(0L, true, false), "19700101_000000");
  EXPECT_EQ(formatTime(-1L, true, false), "19691231_235959");
  EXPECT_EQ(formatTime(1712935812L, false, false), "2024/04/12 15:30:12");
  EXPECT_EQ(formatTime(1712935812L, true, true), "20240412_153012");
}

TEST(TimeUtilsTest, LocalTimeFollowsTheTimeZone) {
  TimeZone zone("EST5");  // five hours behind UTC all year
  EXPECT_EQ(formatTime(1712935812L, true, true), "20240412_103012");
  EXPECT_EQ(formatTime(1712935812L, true, false), "20240412_153012");
}

TEST(TimeUtilsTest, OutOfRangeTimesFail) {
  TimeZone zone("UTC");
  try {
    // Local conversion of a time before the epoch throws std::out_of_range, while the UTC
    // conversion above accepts -1.
    formatTime(-1L, true, true);
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Cannot convert dates prior to Jan 1, 1970");
  }
  EXPECT_THROW(formatTime(253402300800L, true, false), boost::gregorian::bad_year);  // year 10000
  EXPECT_EQ(formatTime(253402300799L, true, false), "99991231_235959");
  EXPECT_THROW(formatTime(std::numeric_limits<long>::max(), true, false), std::out_of_range);
  EXPECT_THROW(formatTime(std::numeric_limits<long>::min(), true, false), std::out_of_range);
}
