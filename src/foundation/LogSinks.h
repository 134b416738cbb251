#pragma once
// The line format and level filter of the console and file sinks. A line
// reads: time stamp, then the thread's id and padded name, the line id, the
// severity name and the message:
//
//   2024-04-12 15:30.12.123456 [0x00007f3a1c2b4740/main           ] [17] [warning] Cache full

#include "foundation/Severity.h"

#include <boost/log/sinks/basic_sink_frontend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>

#include <functional>
#include <ostream>
#include <string>

namespace vexor::logging::detail {

// Both sinks' time format: a point, not a colon, before the seconds.
inline constexpr const char* logTimeFormat = "%Y-%m-%d %H:%M.%S.%f";

using OstreamSink = boost::log::sinks::synchronous_sink<boost::log::sinks::text_ostream_backend>;

// A sink writing to the stream, which it does not own (the stream must
// outlive it); no formatter, no filter, not added to the core, no flush after
// each record.
boost::shared_ptr<OstreamSink> makeOstreamSink(std::ostream& stream);

// Gives the sink the line format (with the time stamp in `timeFormat`; in
// colour, a warning is yellow, an error or fatal record red, and every line
// ends with the reset code) and a filter that lets through the records whose
// severity is at least the level the getter returns at that moment.
void configureSink(boost::log::sinks::basic_formatting_sink_frontend<char>& sink, std::function<Severity()> level,
                   const std::string& timeFormat, bool colour);

}  // namespace vexor::logging::detail
