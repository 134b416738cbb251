/* Assembly grammar: one line of assembly text into one command node, built
 * through the builders of AsmExpression.h. Re-entrant; no error recovery. */

%require "3.8"
%define api.prefix {asm_}
%define api.pure full
%define parse.error verbose

%code requires {
#include "asm/AsmExpression.h"
#include "asm/AsmParserContext.h"

#include <cstdint>

#ifndef YY_TYPEDEF_YY_SCANNER_T
#define YY_TYPEDEF_YY_SCANNER_T
typedef void* yyscan_t;
#endif

namespace vexor {
/* A NUMBER token: its 32 bits, and whether it was written as an address
 * (with the suffix u). */
struct AsmNumberToken {
  std::int32_t value;
  bool address;
};
}  // namespace vexor
}

%code provides {
/* The generated scanner (AsmScanner.l) and the wrapper the parser calls. */
int asm_scan(ASM_STYPE* value, yyscan_t scanner);
int asm_lex(ASM_STYPE* value, yyscan_t scanner, vexor::AsmParserContext& context);
void asm_error(vexor::AsmParserContext& context, vexor::AsmExpression** root, yyscan_t scanner,
               const char* message);
}

%code {
#include "asm/AsmParser.h"

#include <exception>
#include <memory>
#include <string>

using namespace vexor;

namespace {

std::unique_ptr<AsmExpression> own(AsmExpression* node) { return std::unique_ptr<AsmExpression>(node); }

}  // namespace
}

%parse-param {vexor::AsmParserContext& context} {vexor::AsmExpression** root} {yyscan_t scanner}
%lex-param {yyscan_t scanner} {vexor::AsmParserContext& context}

%union {
  std::int32_t number;
  vexor::AsmNumberToken literal;
  const char* text;
  vexor::AsmExpression* node;
}

/* Declared in the order in which a syntax error lists expected tokens, after
 * "end of file". */
%token <number> REGISTER
%token <text> STRING
%token <literal> NUMBER
%token <text> PLACEHOLDER_LINE
%token DISABLE_OPT
%token ':' ','

%type <text> placeholder lbl
%type <node> inst cmd argList arg

/* Nodes built before a syntax error belong to no line; release them. */
%destructor { delete $$; } <node>

%start line

%%

/* The caller advances the line number once the line is done, whether it
 * parsed or not: the reductions below may run before a syntax error is
 * found, so an increment here would count a failed line twice and give its
 * error message the next line's number. */
line
  : %empty                  { *root = nullptr; }
  | inst DISABLE_OPT        { *root = $1; context.disableOpt(); }
  | inst                    { *root = $1; context.enableOpt(); }
  ;

inst
  : placeholder             { $$ = addNode(context, $1).release(); context.incrementProgramCounter(); }
  | cmd                     {
                              $$ = addCommand(context, nullptr, own($1), context.programCounter(),
                                              nullptr).release();
                              context.incrementProgramCounter();
                            }
  | cmd argList             {
                              $$ = addCommand(context, own($2), own($1), context.programCounter(),
                                              nullptr).release();
                              context.incrementProgramCounter();
                            }
  | lbl cmd                 {
                              $$ = addCommand(context, nullptr, own($2), context.programCounter(),
                                              $1).release();
                              context.incrementProgramCounter();
                            }
  | lbl cmd argList         {
                              $$ = addCommand(context, own($3), own($2), context.programCounter(),
                                              $1).release();
                              context.incrementProgramCounter();
                            }
  | lbl                     {
                              $$ = addCommand(context, nullptr, nullptr, context.programCounter(),
                                              $1).release();
                            }
  ;

placeholder
  : PLACEHOLDER_LINE        { $$ = $1; }
  ;

lbl
  : STRING ':'              { $$ = $1; }
  ;

cmd
  : STRING                  { $$ = createName($1).release(); }
  ;

argList
  : arg                     { $$ = createArgList(own($1)).release(); }
  | argList ',' arg         { $$ = appendArgList(own($1), own($3)).release(); }
  ;

arg
  : REGISTER                { $$ = createRegister($1).release(); }
  | NUMBER                  {
                              $$ = ($1.address ? createAddress($1.value) : createValue($1.value)).release();
                            }
  | STRING                  { $$ = createName($1).release(); }
  ;

%%

void asm_error(AsmParserContext& context, AsmExpression**, yyscan_t, const char* message) {
  context.raiseError(message);
  context.setSyntaxError();
}

/* The scanner's own failure ends the line with an error that carries its
 * message. The error token makes the parser give up without a syntax error
 * of its own and release what it built. */
int asm_lex(ASM_STYPE* value, yyscan_t scanner, AsmParserContext& context) {
  try {
    return asm_scan(value, scanner);
  } catch (const std::exception& e) {
    context.raiseError(e.what());
    context.setSyntaxError();
    return ASM_error;
  }
}
