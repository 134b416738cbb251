#pragma once
// Entry points of the generated assembly scanner and parser, a scanner
// instance that releases itself on every path, and the parse of one line.

#include <memory>
#include <string>

namespace vexor {
struct AsmExpression;
class AsmParserContext;
}  // namespace vexor

#ifndef YY_TYPEDEF_YY_SCANNER_T
#define YY_TYPEDEF_YY_SCANNER_T
typedef void* yyscan_t;
#endif

#ifndef YY_TYPEDEF_YY_BUFFER_STATE
#define YY_TYPEDEF_YY_BUFFER_STATE
typedef struct yy_buffer_state* YY_BUFFER_STATE;
#endif

int asm_lex_init_extra(vexor::AsmParserContext* context, yyscan_t* scanner);
YY_BUFFER_STATE asm__scan_bytes(const char* bytes, int length, yyscan_t scanner);
void asm__delete_buffer(YY_BUFFER_STATE buffer, yyscan_t scanner);
int asm_lex_destroy(yyscan_t scanner);
// 0 on success (the line's node in *root, null for a line without one),
// non-zero on a syntax error, which went to the context's raiseError. *root
// may be written even when the result is not 0; parseAsmLine takes care of
// that node.
int asm_parse(vexor::AsmParserContext& context, vexor::AsmExpression** root, yyscan_t scanner);

namespace vexor {

// One scanner instance bound to a context, reading a copy of one line.
// Throws vexor::Exception when it cannot be created.
class AsmScanner {
 public:
  AsmScanner(AsmParserContext& context, const std::string& line);
  ~AsmScanner();
  AsmScanner(const AsmScanner&) = delete;
  AsmScanner& operator=(const AsmScanner&) = delete;

  yyscan_t handle() const { return scanner_; }

 private:
  yyscan_t scanner_ = nullptr;
  YY_BUFFER_STATE buffer_ = nullptr;
};

// Parses one line of assembly text with a fresh scanner over the context.
// Returns 0 when the line parsed, and then root holds its node (null for a
// line without instruction, label or placeholder); otherwise root is left
// empty and the error has been raised through the context. Either way the
// context's line number advances by exactly one. A scanner that cannot be
// created is logged as "Couldn't initialize asmParser" and raised as an
// error of the line, so the text fails instead of silently missing it.
int parseAsmLine(AsmParserContext& context, const std::string& line,
                 std::unique_ptr<AsmExpression>& root);

}  // namespace vexor
