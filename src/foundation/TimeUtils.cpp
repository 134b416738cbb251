#include "foundation/TimeUtils.h"

#include "foundation/Exception.h"

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <iostream>
#include <locale>
#include <sstream>

namespace vexor {
namespace {

namespace pt = boost::posix_time;

// The seconds of 1400-01-01 and of 10000-01-01 relative to the epoch: the
// span of years the date-time library represents. Bounding the count first
// also keeps the microsecond arithmetic inside 64 bits.
constexpr long firstSupportedSecond = -17987443200L;
constexpr long endOfSupportedSeconds = 253402300800L;

}  // namespace

std::string formatTime(const pt::ptime& time, const char* format) {
  std::ostringstream out;
  out.imbue(std::locale(std::cout.getloc(), new pt::time_facet(format)));
  out << time;
  return out.str();
}

std::string formatTime(const pt::ptime& time, const std::string& format) {
  return formatTime(time, format.c_str());
}

std::string formatTime(const pt::ptime& time, bool compact) {
  return formatTime(time, compact ? "%Y%m%d_%H%M%S" : "%Y/%m/%d %H:%M:%S");
}

std::string formatTime(long seconds, bool compact, bool local) {
  if (seconds < firstSupportedSecond || seconds >= endOfSupportedSeconds) {
    VX_THROW(boost::gregorian::bad_year());
  }
  pt::ptime time = pt::ptime(boost::gregorian::date(1970, 1, 1)) + pt::seconds(seconds);
  if (local) time = boost::date_time::c_local_adjustor<pt::ptime>::utc_to_local(time);
  return formatTime(time, compact);
}

}  // namespace vexor
