#include "frontend/KadlParserContext.h"

#include "foundation/LogRecord.h"
#include "frontend/Expression.h"

namespace vexor {

void KadlParserContext::startTree() { tree = std::make_shared<NodeArena<Expression>>(); }

void KadlParserContext::raiseError(const std::string& message) const {
  if (errorCallback) {
    errorCallback(line, message);
    return;
  }
  logging::detail::LogRecord(logging::Severity::warning)
      << "Line " << line << ": Warning not tracked: " << message;
}

}  // namespace vexor
