#include "foundation/LogRecord.h"

#include "foundation/Logger.h"

#include <boost/log/core/record.hpp>
#include <boost/log/keywords/severity.hpp>
#include <boost/log/sources/global_logger_storage.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>

namespace vexor::logging {
namespace {

using VxLoggerType = boost::log::sources::severity_logger_mt<Severity>;

// The process-wide logger. Its first use also makes sure the load-time
// switch-off has run, whatever the order of static initialisation.
BOOST_LOG_INLINE_GLOBAL_LOGGER_INIT(vxLogger, VxLoggerType) {
  detail::initialiseLogging();
  return VxLoggerType();
}

// The logging core, the same one the logger holds; kept so that asking
// whether logging is enabled takes no reference count. The reference is never
// released, so records written during static destruction still find the core.
const boost::log::core& loggingCore() {
  static const auto* const core = new boost::log::core_ptr(boost::log::core::get());
  return **core;
}

}  // namespace

namespace detail {

// An open record and the stream bound to it; allocated only for an open
// record, so an empty one costs no more than the enabled-flag query.
struct LogRecord::Open {
  explicit Open(boost::log::record&& opened) : record(std::move(opened)), stream(record) {}
  boost::log::record record;
  boost::log::record_ostream stream;
};

LogRecord::LogRecord(Severity severity) {
  auto& logger = vxLogger::get();
  if (!loggingCore().get_logging_enabled()) return;
  boost::log::record record = logger.open_record(boost::log::keywords::severity = severity);
  if (record) open_ = new Open(std::move(record));
}

LogRecord::~LogRecord() {
  if (open_ == nullptr) return;
  try {
    open_->stream.flush();
    vxLogger::get().push_record(std::move(open_->record));
  } catch (...) {
    // A sink failed; the record is lost rather than the caller disturbed.
  }
  open_->stream.detach_from_record();
  delete open_;
}

std::ostream& LogRecord::stream() { return open_->stream.stream(); }

}  // namespace detail
}  // namespace vexor::logging
