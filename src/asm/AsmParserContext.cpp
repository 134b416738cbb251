#include "asm/AsmParserContext.h"

namespace vexor {

void AsmParserContext::raiseError(const std::string& text) const {
  if (errorCallback_) errorCallback_(static_cast<std::int32_t>(lineNumber_), text);
}

void AsmParserContext::clearSyntaxError() {
  lineNumber_ = 1;
  syntaxError_ = false;
}

}  // namespace vexor
