#include "frontend/KadlParserContext.h"

#include "foundation/LogRecord.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "frontend/Expression.h"

namespace vexor {

void KadlParserContext::startTree() { tree = std::make_shared<NodeArena<Expression>>(); }

// Typical code makes a node for about every four characters of text (names,
// numbers, operators and the spaces and separators between them): room for
// that many, and a denser text's tree goes on in slabs. Room left unused
// costs address space, not memory, and a gap only as large as needed keeps
// the heap's pages close together.
void KadlParserContext::startTreeFor(std::size_t length, std::size_t most) {
  startTree();
  tree->limit(most);
  tree->reserve(length / 4);
}

void KadlParserContext::chargeText(std::size_t length) {
  WorkMeter::charge(WorkMeter::Work::parsing, WorkMeter::times(length, workPrices::parsedCharacter));
}

void KadlParserContext::chargeTokens() {
  tokensBeforeCharge = kTokensPerCharge;
  WorkMeter::charge(WorkMeter::Work::parsing, WorkMeter::times(kTokensPerCharge, workPrices::parsedToken));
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
