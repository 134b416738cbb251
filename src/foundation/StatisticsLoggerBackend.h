#pragma once
// A sink backend that counts the log records of each severity; the log set-up
// installs it without a filter, so it counts every record the core accepts.

#include "foundation/Severity.h"

#include <boost/log/core/record_view.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>

#include <array>
#include <cstdint>

namespace vexor::logging::detail {

class StatisticsLoggerBackend
    : public boost::log::sinks::basic_sink_backend<boost::log::sinks::synchronized_feeding> {
 public:
  // Counts a record whose "Severity" is a Severity from trace to fatal; any
  // other record is not counted.
  void consume(const boost::log::record_view& record);

  // 0 for a value outside trace to fatal.
  uint64_t counter(Severity severity) const;

 private:
  std::array<uint64_t, 7> counters_{};
};

using StatisticsSink = boost::log::sinks::synchronous_sink<StatisticsLoggerBackend>;

// A new statistics sink, from now on the one the statistics report on; the
// caller adds it to the logging core, which owns it.
boost::shared_ptr<StatisticsSink> makeStatisticsSink();

// The newest statistics sink while the logging core still holds it; empty
// otherwise.
boost::shared_ptr<StatisticsSink> currentStatisticsSink();

}  // namespace vexor::logging::detail
