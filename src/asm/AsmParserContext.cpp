/*
 * Reports errors against the current line, keeps line and block comment states mutually exclusive,
 * resets per-text state, and owns copies of token texts for the parser.
 */
#include "asm/AsmParserContext.h"

#include "foundation/LogRecord.h"

namespace vexor {

void AsmParserContext::raiseError(const std::string& text) const {
  if (errorCallback_) {
    errorCallback_(static_cast<std::int32_t>(lineNumber_), text);
    return;
  }
  logging::detail::LogRecord(logging::Severity::warning)
      << "Line " << lineNumber_ << ": Warning not tracked: " << text;
}

void AsmParserContext::startLineComment() {
  // A "//" read inside a block comment changes nothing, so the block comment stays open.
  if (blockComment_) return;
  inComment_ = lineComment_ = true;
  lineCommentAt_ = column_;  // the scanner has counted the "//" already
}

void AsmParserContext::endLineComment() {
  if (!blockComment_) inComment_ = lineComment_ = false;
}

void AsmParserContext::startBlockComment() {
  if (!lineComment_) inComment_ = blockComment_ = true;
}

void AsmParserContext::endBlockComment() {
  if (!lineComment_) inComment_ = blockComment_ = false;
}

void AsmParserContext::clearSyntaxError() {
  lineNumber_ = 1;
  inComment_ = lineComment_ = blockComment_ = false;
  syntaxError_ = false;
}

const char* AsmParserContext::trackedStringCopy(const std::string& text) {
  // Every call stores a new copy, even of a text already copied, so memory grows until
  // cleanStringCopies.
  return copies_.emplace_back(text).c_str();
}

}  // namespace vexor
