#pragma once
// Entry points of the generated Kadl scanner and parser, and a scanner
// instance that releases itself on every path.

#include <memory>
#include <string>

namespace vexor {
struct Expression;
struct KadlParserContext;
}  // namespace vexor

#ifndef YY_TYPEDEF_YY_SCANNER_T
#define YY_TYPEDEF_YY_SCANNER_T
typedef void* yyscan_t;
#endif

#ifndef YY_TYPEDEF_YY_BUFFER_STATE
#define YY_TYPEDEF_YY_BUFFER_STATE
typedef struct yy_buffer_state* YY_BUFFER_STATE;
#endif

int kadl_lex_init_extra(vexor::KadlParserContext* context, yyscan_t* scanner);
YY_BUFFER_STATE kadl__scan_string(const char* text, yyscan_t scanner);
void kadl__delete_buffer(YY_BUFFER_STATE buffer, yyscan_t scanner);
int kadl_lex_destroy(yyscan_t scanner);
// 0 on success (the tree in *root), 1 on a syntax error, 2 when the parser
// stacks are exhausted. Errors go to the context's raiseError. *root may be
// written even when the result is not 0 (a stray token after a complete
// program); parseKadl below takes care of that tree.
int kadl_parse(vexor::KadlParserContext& context, vexor::Expression** root, yyscan_t scanner);

namespace vexor {

// One scanner instance bound to a context, reading a copy of one program
// text (up to its first NUL). Throws vexor::Exception when it cannot be
// created.
class KadlScanner {
 public:
  KadlScanner(KadlParserContext& context, const std::string& text);
  ~KadlScanner();
  KadlScanner(const KadlScanner&) = delete;
  KadlScanner& operator=(const KadlScanner&) = delete;

  yyscan_t handle() const { return scanner_; }

 private:
  yyscan_t scanner_ = nullptr;
  YY_BUFFER_STATE buffer_ = nullptr;
};

// Scans and parses text with the given context (which the caller resets).
// Returns the parser's result; on success root holds the tree (null for an
// empty program), otherwise root is left unchanged.
int parseKadl(KadlParserContext& context, const std::string& text,
              std::shared_ptr<Expression>& root);

}  // namespace vexor
