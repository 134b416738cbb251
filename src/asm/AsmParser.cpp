#include "asm/AsmParser.h"

#include "asm/AsmExpression.h"
#include "asm/AsmParserContext.h"
#include "foundation/Exception.h"
#include "foundation/LogRecord.h"

#include <limits>
#include <optional>

namespace vexor {
namespace {

constexpr const char* kScannerFailure = "Couldn't initialize asmParser";

// The scanner reads the line through an int length and appends two bytes.
constexpr std::size_t kLongestLine = std::numeric_limits<int>::max() - 2;

int parseLine(AsmParserContext& context, const std::string& line,
              std::unique_ptr<AsmExpression>& root) {
  if (line.size() > kLongestLine) {
    context.raiseError("line too long");
    context.setSyntaxError();
    return 2;
  }
  context.startLine();
  std::optional<AsmScanner> scanner;
  try {
    scanner.emplace(context, line);
  } catch (const std::exception&) {
    logging::detail::LogRecord(logging::Severity::error) << kScannerFailure << '\n';
    context.raiseError(kScannerFailure);
    context.setSyntaxError();
    return 2;
  }
  AsmExpression* node = nullptr;
  const int result = asm_parse(context, &node, scanner->handle());
  // The line's node is stored as soon as the line is reduced, which can
  // precede a syntax error on a stray token: adopt it either way, hand it
  // over only when the line parsed.
  std::unique_ptr<AsmExpression> adopted(node);
  if (result == 0) root = std::move(adopted);
  return result;
}

}  // namespace

AsmScanner::AsmScanner(AsmParserContext& context, const std::string& line) {
  if (asm_lex_init_extra(&context, &scanner_) != 0) VX_THROW(Exception(kScannerFailure));
  try {
    buffer_ = asm__scan_bytes(line.data(), static_cast<int>(line.size()), scanner_);
  } catch (...) {
    asm_lex_destroy(scanner_);
    throw;
  }
}

AsmScanner::~AsmScanner() {
  if (buffer_ != nullptr) asm__delete_buffer(buffer_, scanner_);
  asm_lex_destroy(scanner_);
}

int parseAsmLine(AsmParserContext& context, const std::string& line,
                 std::unique_ptr<AsmExpression>& root) {
  root.reset();
  const int result = parseLine(context, line, root);
  context.incrementLineNumber();
  return result;
}

}  // namespace vexor
