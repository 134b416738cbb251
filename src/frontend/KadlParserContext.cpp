#include "frontend/KadlParserContext.h"

#include "foundation/LogRecord.h"
#include "frontend/Expression.h"

namespace vexor {

void KadlParserContext::startTree() { tree = std::make_shared<NodeArena<Expression>>(); }

// A node takes two characters of text or more (a name or a number and the
// operator or separator behind it), so half the length bounds the nodes of
// nearly every text; a tree that outgrows it goes on in slabs.
void KadlParserContext::startTreeFor(std::size_t length) {
  startTree();
  tree->reserve(length / 2);
}

void KadlParserContext::raiseError(const std::string& message) const {
  if (errorCallback) {
    errorCallback(line, message);
    return;
  }
  logging::detail::LogRecord(logging::Severity::warning)
      << "Line " << line << ": Warning not tracked: " << message;
}

}  // namespace vexor
