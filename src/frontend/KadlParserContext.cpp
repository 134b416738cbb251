#include "frontend/KadlParserContext.h"

#include "foundation/LogRecord.h"

namespace vexor {

void KadlParserContext::raiseError(const std::string& message) const {
  if (errorCallback) {
    errorCallback(line, message);
    return;
  }
  logging::detail::LogRecord(logging::Severity::warning)
      << "Line " << line << ": Warning not tracked: " << message;
}

}  // namespace vexor
