#include "frontend/KadlParserContext.h"

#include "foundation/LogRecord.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"

#include <algorithm>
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
  tokensInText = WorkMeter::plus(length, 1);
  WorkMeter::charge(WorkMeter::Work::parsing, WorkMeter::times(length, workPrices::parsedCharacter));
}

// The batch is charged before its first token is read. A text holds no more
// tokens than it was noted to; past them (a parser reading on after the end)
// the count starts again with a whole batch.
void KadlParserContext::chargeTokens() {
  std::uint64_t batch = std::min<std::uint64_t>(kTokensPerCharge, tokensInText);
  if (batch == 0) batch = kTokensPerCharge;
  tokensInText -= std::min(tokensInText, batch);
  tokensBeforeCharge = static_cast<std::uint32_t>(batch);
  WorkMeter::charge(WorkMeter::Work::parsing, WorkMeter::times(batch, workPrices::parsedToken));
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
