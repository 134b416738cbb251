#include "frontend/KadlParser.h"

#include "foundation/Exception.h"
#include "frontend/Expression.h"
#include "frontend/KadlParserContext.h"

namespace vexor {

KadlScanner::KadlScanner(KadlParserContext& context, const std::string& text) {
  if (kadl_lex_init_extra(&context, &scanner_) != 0)
    VX_THROW(Exception("could not create the Kadl scanner"));
  try {
    buffer_ = kadl__scan_string(text.c_str(), scanner_);
  } catch (...) {
    kadl_lex_destroy(scanner_);
    throw;
  }
}

KadlScanner::~KadlScanner() {
  if (buffer_ != nullptr) kadl__delete_buffer(buffer_, scanner_);
  kadl_lex_destroy(scanner_);
}

int parseKadl(KadlParserContext& context, const std::string& text,
              std::shared_ptr<Expression>& root) {
  context.startTreeFor(text.size());
  KadlScanner scanner(context, text);
  Expression* tree = nullptr;
  int result = kadl_parse(context, &tree, scanner.handle());
  // The program's tree is stored as soon as the last item is reduced, which
  // can precede a syntax error on a stray trailing token: adopt it either
  // way, and hand it over only when the parse succeeded.
  std::shared_ptr<Expression> adopted = adoptExpression(tree);
  if (result == 0) root = std::move(adopted);
  return result;
}

}  // namespace vexor
