#include "foundation/ThrottledLogRecord.h"

#include "foundation/LogRecord.h"

namespace vexor::logging::detail {

ThrottledLogRecord::~ThrottledLogRecord() {
  try {
    const std::string text = text_.str();
    if (throttle_.let(text)) LogRecord(severity_) << text;
  } catch (...) {
    // Out of memory while taking the text: the record is lost rather than
    // the owner disturbed.
  }
}

}  // namespace vexor::logging::detail
