/*
 * Counts log records per severity in a sink backend and keeps a weak handle to the newest
 * statistics sink, so reports find it without keeping it alive once the logging core drops it.
 */
#include "foundation/StatisticsLoggerBackend.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

namespace vexor::logging::detail {
namespace {

// Not owned: the logging core owns the sink. Set-up, which replaces it, never
// runs alongside a reader.
boost::weak_ptr<StatisticsSink>& statisticsSink() {
  static boost::weak_ptr<StatisticsSink> sink;
  return sink;
}

bool isCounted(Severity severity) {
  return static_cast<int32_t>(severity) >= 0 && static_cast<int32_t>(severity) <= static_cast<int32_t>(Severity::fatal);
}

}  // namespace

void StatisticsLoggerBackend::consume(const boost::log::record_view& record) {
  const auto severity = record.attribute_values()["Severity"].extract<Severity>();
  // Records without a Severity attribute, or with one of another type, give an empty extraction
  // and are skipped.
  if (severity && isCounted(*severity)) ++counters_[static_cast<size_t>(*severity)];
}

uint64_t StatisticsLoggerBackend::counter(Severity severity) const {
  return isCounted(severity) ? counters_[static_cast<size_t>(severity)] : 0;
}

boost::shared_ptr<StatisticsSink> makeStatisticsSink() {
  auto sink = boost::make_shared<StatisticsSink>();
  // Replaces any earlier handle, so an older sink still in the core is no longer reported on.
  statisticsSink() = sink;
  return sink;
}

boost::shared_ptr<StatisticsSink> currentStatisticsSink() { return statisticsSink().lock(); }

}  // namespace vexor::logging::detail
