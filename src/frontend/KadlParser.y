/* Kadl grammar: builds the syntax tree bottom-up through the builders of
 * Expression.h. Re-entrant; stops at the first syntax error. */

%require "3.8"
%define api.prefix {kadl_}
/* The scanner hands over the parser's own symbol numbers, which spares a
 * translation per token; one-character tokens therefore carry names, and
 * their quoted spellings are what a syntax error prints. */
%define api.token.raw
%define api.pure full
%define parse.error custom

%code requires {
#include "frontend/Expression.h"
#include "frontend/KadlParserContext.h"

#ifndef YY_TYPEDEF_YY_SCANNER_T
#define YY_TYPEDEF_YY_SCANNER_T
typedef void* yyscan_t;
#endif
}

%code provides {
int kadl_lex(KADL_STYPE* value, yyscan_t scanner);
int kadl_error(vexor::KadlParserContext& context, vexor::Expression** root, yyscan_t scanner,
               const char* message);
}

%code {
#include "frontend/KadlParser.h"
#include "frontend/TreeBuilder.h"

/* The scanner, compiled into this unit at its end, inlined where the parser
 * reads a token; each token is counted, and its work charged, as it is
 * read. */
#undef yylex
#define yylex(value, scanner) (context.countToken(), kadlNextToken(value, scanner))
[[gnu::always_inline]] static inline int kadlNextToken(KADL_STYPE* value, yyscan_t scanner);

/* The parser's stack grows into blocks the context owns: a refusal thrown
 * from inside the parse (the work or the tree past its limit) then leaves
 * nothing behind. On the machine's stack instead, a deep nesting would
 * overflow a small thread's stack. */
#define YYMALLOC(bytes) context.takeParserStack(bytes)
#define YYFREE(block) context.giveParserStack(block)

#include <string>
#include <string_view>

using namespace vexor;

namespace {

// The text of the identifier or literal just shifted, with the length the
// scanner noted for it.
std::string_view scannedText(const KadlParserContext& context, const char* text) {
  return {text, context.textLength};
}

// The left operand of an assignment is written, not read.
Expression* markAssigned(Expression* target) {
  if (target != nullptr) {
    target->direction = EDirection::eIN;
    target->category = EValueCategory::eLVALUE;
  }
  return target;
}

// Inline in its reductions, like the builders it calls (see TreeBuilder.h):
// every initialized declaration and plain assignment comes through here.
[[gnu::always_inline]] inline Expression* assign(KadlParserContext& context, Expression* target,
                                                Expression* value) {
  Expression* node = TreeBuilder::operation(context, target, value, EOperator::eASSIGN);
  markAssigned(target);
  return node;
}

Expression* compoundAssign(KadlParserContext& context, Expression* target,
                           Expression* value, EOperator op) {
  Expression* node = TreeBuilder::assignOperation(context, target, value, op);
  markAssigned(target);
  return node;
}

}  // namespace
}

/* The tree's storage is started before the first token, so that the
 * builders find it without a test per node. */
%initial-action { context.nodes(); }

%parse-param {vexor::KadlParserContext& context} {vexor::Expression** root} {yyscan_t scanner}
%lex-param {yyscan_t scanner}

%union {
  double number;
  const char* text;
  vexor::Expression* node;
  vexor::EOperator op;  // of a binary operator
}

/* Declared in the order in which a syntax error lists expected tokens. */
%token <number> CONSTANT
%token <text> IDENTIFIER STRING_LITERAL
%token INC_OP DEC_OP
%token <op> LSH_OP RSH_OP LE_OP GE_OP EQ_OP NE_OP AND_OP OR_OP
%token MUL_ASSIGN DIV_ASSIGN MOD_ASSIGN ADD_ASSIGN SUB_ASSIGN LSH_ASSIGN RSH_ASSIGN
%token AND_ASSIGN XOR_ASSIGN OR_ASSIGN
%token KW_CONST KW_CVAR KW_STRING KW_VAR KW_VOID KW_WAVE
%token KW_CASE KW_DEFAULT KW_IF KW_ELSE KW_SWITCH KW_WHILE KW_DO KW_FOR
%token KW_CONTINUE KW_BREAK KW_RETURN KW_REPEAT
%token LPAREN "'('"
%token RPAREN "')'"
%token LBRACKET "'['"
%token RBRACKET "']'"
%token COMMA "','"
%token <op> MINUS "'-'"
%token <op> PLUS "'+'"
%token TILDE "'~'"
%token BANG "'!'"
%token <op> STAR "'*'"
%token <op> SLASH "'/'"
%token <op> PERCENT "'%'"
%token <op> LESS "'<'"
%token <op> GREATER "'>'"
%token <op> AMP "'&'"
%token <op> CARET "'^'"
%token <op> PIPE "'|'"
%token QUESTION "'?'"
%token COLON "':'"
%token ASSIGN "'='"
%token SEMI "';'"
%token LBRACE "'{'"
%token RBRACE "'}'"

/* The binary operators from the loosest to the tightest binding; all group
 * from the left. */
%left OR_OP
%left AND_OP
%left PIPE
%left CARET
%left AMP
%left EQ_OP NE_OP
%left LESS GREATER LE_OP GE_OP
%left LSH_OP RSH_OP
%left PLUS MINUS
%left STAR SLASH PERCENT

%type <node> argument_expression_list unary_expression
%type <node> binary_expression choice_expression conditional_expression expression
%type <node> declaration init_declarator_list init_declarator type_specifier declarator
%type <node> function_declarator parameter_list parameter_declaration
%type <node> statement unlabeled_statement labeled_statement compound_statement compound_body
%type <node> statement_list expression_statement
%type <node> external_declaration_list function_definition

/* Shift/reduce conflicts, each resolved to shift (counted per lookahead
 * token): the dangling else, a case label followed by its statement, a
 * top-level statement list followed by another statement (once where the
 * list is the program's first item and once where it follows another), a
 * postfix operator after the operand of a prefix operator (24: six prefix
 * operators times four postfix ones), and the thirteen shortcuts past unit
 * reductions below (a call's only argument, unary or binary, before its
 * ')'; its last argument, unary or binary, before its ')' after a list of
 * arguments or after a first argument; its first argument before its ',';
 * a block's only statement before its '}'; an if's statement before else;
 * a declaration's one name before its ';', once at the top level, where a
 * function may follow, and once in a block; its value, unary or binary,
 * before its ';'). Each shortcut shifts the one token on which the longer
 * way would have reduced; every other token still takes the longer way, so
 * that a syntax error is found in the same state and reads the same. Hence
 * a shortcut only where the longer way also reduces on another token: a
 * state that shifted every token of its one reduction would lose its
 * default reduction and report some errors a state earlier, with other
 * expected tokens (a statement's lone call before its ';', say). */
%expect 126

%start translation_unit

%%

/* Operands: primaries, then postfix operators, then prefix operators. One
 * rule for all three rather than a postfix rule below the prefix one, which
 * saved a unit reduction per operand: a postfix operator after a prefix
 * operator's operand shifts (see %expect), so it still binds tighter, and
 * -x[1] is -(x[1]). */
unary_expression
  : IDENTIFIER                        { $$ = TreeBuilder::variable(context, scannedText(context, $1)); }
  | CONSTANT                          { $$ = TreeBuilder::value(context, $1); }
  | STRING_LITERAL                    { $$ = TreeBuilder::string(context, scannedText(context, $1)); }
  | LPAREN expression RPAREN                { $$ = $2; }
  | unary_expression LBRACKET expression RBRACKET  { $$ = TreeBuilder::array(context, $1, $3); }
  | unary_expression LPAREN RPAREN          { $$ = TreeBuilder::functionCall(context, $1, nullptr); }
  | unary_expression LPAREN argument_expression_list RPAREN  { $$ = TreeBuilder::functionCall(context, $1, $3); }
  /* Shortcuts for a call's only argument, without its reductions to
   * expression and to argument_expression_list (see %expect). */
  | unary_expression LPAREN unary_expression RPAREN  { $$ = TreeBuilder::functionCall(context, $1, $3); }
  | unary_expression LPAREN binary_expression RPAREN  { $$ = TreeBuilder::functionCall(context, $1, $3); }
  /* Shortcuts for a call's last argument, unary or binary, after others,
   * without its reductions to expression and to argument_expression_list
   * (see %expect); the second of two arguments follows a first that was
   * not reduced to a list either. */
  | unary_expression LPAREN argument_expression_list COMMA unary_expression RPAREN  { $$ = TreeBuilder::functionCall(context, $1, TreeBuilder::appendToList(context, EOperationType::eARGLIST, $3, $5)); }
  | unary_expression LPAREN argument_expression_list COMMA binary_expression RPAREN  { $$ = TreeBuilder::functionCall(context, $1, TreeBuilder::appendToList(context, EOperationType::eARGLIST, $3, $5)); }
  | unary_expression LPAREN expression COMMA unary_expression RPAREN  { $$ = TreeBuilder::functionCall(context, $1, TreeBuilder::appendToList(context, EOperationType::eARGLIST, $3, $5)); }
  | unary_expression LPAREN expression COMMA binary_expression RPAREN  { $$ = TreeBuilder::functionCall(context, $1, TreeBuilder::appendToList(context, EOperationType::eARGLIST, $3, $5)); }
  | unary_expression INC_OP           { $$ = TreeBuilder::operation(context, $1, nullptr, EOperator::eINC); }
  | unary_expression DEC_OP           { $$ = TreeBuilder::operation(context, $1, nullptr, EOperator::eDEC); }
  | INC_OP unary_expression           { $$ = TreeBuilder::operation(context, nullptr, $2, EOperator::eINC); }
  | DEC_OP unary_expression           { $$ = TreeBuilder::operation(context, nullptr, $2, EOperator::eDEC); }
  | MINUS unary_expression              { $$ = TreeBuilder::command(context, ECommandType::eNEG, {$2}); }
  | PLUS unary_expression              { $$ = TreeBuilder::command(context, ECommandType::ePOS, {$2}); }
  | TILDE unary_expression              { $$ = TreeBuilder::command(context, ECommandType::eINV, {$2}); }
  | BANG unary_expression              { $$ = TreeBuilder::command(context, ECommandType::eNOT, {$2}); }
  ;

argument_expression_list
  : expression                        { $$ = $1; }
  | argument_expression_list COMMA expression  { $$ = TreeBuilder::appendToList(context, EOperationType::eARGLIST, $1, $3); }
  /* A first argument before its ',' without its reduction to
   * argument_expression_list (see %expect). */
  | expression COMMA expression       { $$ = TreeBuilder::appendToList(context, EOperationType::eARGLIST, $1, $3); }
  ;

/* The binary operators, ranked by the precedence declarations above. An
 * operand that is a unary expression stands in each rule as it is, so that
 * it needs no reduction of its own to become a binary expression: each
 * operator has a rule for each pairing of unary and binary operands, all
 * four building the same node from the operator the scanner hands over. */
binary_expression
  : unary_expression STAR unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression STAR binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression STAR unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression STAR binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression SLASH unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression SLASH binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression SLASH unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression SLASH binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression PERCENT unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression PERCENT binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression PERCENT unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression PERCENT binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression PLUS unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression PLUS binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression PLUS unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression PLUS binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression MINUS unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression MINUS binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression MINUS unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression MINUS binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression LSH_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression LSH_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression LSH_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression LSH_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression RSH_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression RSH_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression RSH_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression RSH_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression LESS unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression LESS binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression LESS unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression LESS binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression GREATER unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression GREATER binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression GREATER unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression GREATER binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression LE_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression LE_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression LE_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression LE_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression GE_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression GE_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression GE_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression GE_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression EQ_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression EQ_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression EQ_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression EQ_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression NE_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression NE_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression NE_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression NE_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression AMP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression AMP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression AMP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression AMP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression CARET unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression CARET binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression CARET unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression CARET binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression PIPE unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression PIPE binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression PIPE unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression PIPE binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression AND_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression AND_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression AND_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression AND_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression OR_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | unary_expression OR_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression OR_OP unary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  | binary_expression OR_OP binary_expression  { $$ = TreeBuilder::operation(context, $1, $3, $2); }
  ;

/* A unary or binary expression stands for an expression directly, not
 * through conditional_expression: one reduction less per expression. */
choice_expression
  : unary_expression QUESTION expression COLON conditional_expression  { $$ = TreeBuilder::command(context, ECommandType::eCONDEXPR, {$1, $3, $5}); }
  | binary_expression QUESTION expression COLON conditional_expression  { $$ = TreeBuilder::command(context, ECommandType::eCONDEXPR, {$1, $3, $5}); }
  ;

conditional_expression
  : unary_expression                  { $$ = $1; }
  | binary_expression                 { $$ = $1; }
  | choice_expression                 { $$ = $1; }
  ;

expression
  : unary_expression                  { $$ = $1; }
  | binary_expression                 { $$ = $1; }
  | choice_expression                 { $$ = $1; }
  | unary_expression ASSIGN expression   { $$ = assign(context, $1, $3); }
  | unary_expression ADD_ASSIGN expression  { $$ = compoundAssign(context, $1, $3, EOperator::eADD); }
  | unary_expression SUB_ASSIGN expression  { $$ = compoundAssign(context, $1, $3, EOperator::eSUB); }
  | unary_expression MUL_ASSIGN expression  { $$ = compoundAssign(context, $1, $3, EOperator::eMUL); }
  | unary_expression DIV_ASSIGN expression  { $$ = compoundAssign(context, $1, $3, EOperator::eDIV); }
  | unary_expression MOD_ASSIGN expression  { $$ = compoundAssign(context, $1, $3, EOperator::eMOD); }
  | unary_expression AND_ASSIGN expression  { $$ = compoundAssign(context, $1, $3, EOperator::eBITAND); }
  | unary_expression XOR_ASSIGN expression  { $$ = compoundAssign(context, $1, $3, EOperator::eBITXOR); }
  | unary_expression OR_ASSIGN expression  { $$ = compoundAssign(context, $1, $3, EOperator::eBITOR); }
  | unary_expression LSH_ASSIGN expression  { $$ = compoundAssign(context, $1, $3, EOperator::eLSHIFT); }
  | unary_expression RSH_ASSIGN expression  { $$ = compoundAssign(context, $1, $3, EOperator::eRSHIFT); }
  ;

declaration
  : type_specifier init_declarator_list SEMI  { $$ = TreeBuilder::withType(context, $2, $1); }
  /* Shortcuts for a declaration of one name, without the reductions to
   * init_declarator_list and of its value to expression (see %expect). */
  | type_specifier declarator SEMI    { $$ = TreeBuilder::withOneType(context, $2, $1); }
  | type_specifier declarator ASSIGN unary_expression SEMI  { $$ = TreeBuilder::withOneType(context, assign(context, $2, $4), $1); }
  | type_specifier declarator ASSIGN binary_expression SEMI  { $$ = TreeBuilder::withOneType(context, assign(context, $2, $4), $1); }
  ;

/* The first declarator stands for the list itself, without a unit
 * reduction from init_declarator. */
init_declarator_list
  : declarator                        { $$ = $1; }
  | declarator ASSIGN expression         { $$ = assign(context, $1, $3); }
  | init_declarator_list COMMA init_declarator  { $$ = TreeBuilder::appendToList(context, EOperationType::eDECLLIST, $1, $3); }
  ;

init_declarator
  : declarator                        { $$ = $1; }
  | declarator ASSIGN expression         { $$ = assign(context, $1, $3); }
  ;

type_specifier
  : KW_VOID                           { $$ = TreeBuilder::variableType(context, VarType::eVOID); }
  | KW_VAR                            { $$ = TreeBuilder::variableType(context, VarType::eVAR); }
  | KW_STRING                         { $$ = TreeBuilder::variableType(context, VarType::eSTRING); }
  | KW_CONST                          { $$ = TreeBuilder::variableType(context, VarType::eCONST); }
  | KW_CVAR                           { $$ = TreeBuilder::variableType(context, VarType::eCVAR); }
  | KW_WAVE                           { $$ = TreeBuilder::variableType(context, VarType::eWAVE); }
  ;

declarator
  : IDENTIFIER                        { $$ = TreeBuilder::variable(context, scannedText(context, $1)); }
  | declarator LBRACKET conditional_expression RBRACKET  { $$ = TreeBuilder::array(context, $1, $3); }
  | declarator LBRACKET RBRACKET                { $$ = TreeBuilder::array(context, $1, nullptr); }
  ;

function_declarator
  : declarator LPAREN parameter_list RPAREN { $$ = TreeBuilder::functionCall(context, $1, $3); }
  | declarator LPAREN RPAREN                { $$ = TreeBuilder::functionCall(context, $1, nullptr); }
  ;

parameter_list
  : parameter_declaration             { $$ = $1; }
  | parameter_list COMMA parameter_declaration  { $$ = TreeBuilder::appendToList(context, EOperationType::ePARAMLIST, $1, $3); }
  ;

parameter_declaration
  : type_specifier declarator         { $$ = TreeBuilder::withType(context, $2, $1); }
  | type_specifier                    { $$ = $1; }
  ;

statement
  : labeled_statement                 { $$ = $1; }
  | unlabeled_statement               { $$ = $1; }
  ;

/* Statements of every kind but labels, without a unit rule per kind. */
unlabeled_statement
  : LBRACE RBRACE                           { $$ = nullptr; }
  | LBRACE compound_body RBRACE             { $$ = $2; }
  /* A block of one statement, without its reduction to compound_body. */
  | LBRACE unlabeled_statement RBRACE       { $$ = $2; }
  | SEMI                               { $$ = nullptr; }
  | expression SEMI                    { $$ = $1; }
  | KW_IF LPAREN expression RPAREN statement  { $$ = TreeBuilder::command(context, ECommandType::eIF, {$3, $5}); }
  | KW_IF LPAREN expression RPAREN statement KW_ELSE statement  { $$ = TreeBuilder::command(context, ECommandType::eIFELSE, {$3, $5, $7}); }
  /* The statement before else, without its reduction to statement. */
  | KW_IF LPAREN expression RPAREN unlabeled_statement KW_ELSE statement  { $$ = TreeBuilder::command(context, ECommandType::eIFELSE, {$3, $5, $7}); }
  | KW_SWITCH LPAREN expression RPAREN compound_statement  { $$ = TreeBuilder::command(context, ECommandType::eSWITCH, {$3, $5}); }
  | KW_WHILE LPAREN expression RPAREN statement  { $$ = TreeBuilder::command(context, ECommandType::eWHILE, {$3, $5}); }
  | KW_DO statement KW_WHILE LPAREN expression RPAREN SEMI  { $$ = TreeBuilder::command(context, ECommandType::eDOWHILE, {$5, $2}); }
  | KW_FOR LPAREN declaration expression_statement RPAREN statement  { $$ = TreeBuilder::command(context, ECommandType::eFOR, {$3, $4, nullptr, $6}); }
  | KW_FOR LPAREN expression_statement expression_statement RPAREN statement  { $$ = TreeBuilder::command(context, ECommandType::eFOR, {$3, $4, nullptr, $6}); }
  | KW_FOR LPAREN declaration expression_statement expression RPAREN statement  { $$ = TreeBuilder::command(context, ECommandType::eFOR, {$3, $4, $5, $7}); }
  | KW_FOR LPAREN expression_statement expression_statement expression RPAREN statement  { $$ = TreeBuilder::command(context, ECommandType::eFOR, {$3, $4, $5, $7}); }
  | KW_REPEAT LPAREN expression RPAREN statement  { $$ = TreeBuilder::command(context, ECommandType::eREPEAT, {$3, $5}); }
  | KW_CONTINUE SEMI                   { $$ = TreeBuilder::command(context, ECommandType::eCONTINUE, {}); }
  | KW_BREAK SEMI                      { $$ = TreeBuilder::command(context, ECommandType::eBREAK, {}); }
  | KW_RETURN SEMI                     { $$ = TreeBuilder::command(context, ECommandType::eRETURN, {}); }
  | KW_RETURN expression SEMI          { $$ = TreeBuilder::command(context, ECommandType::eRETURN, {$2}); }
  ;

labeled_statement
  : KW_CASE conditional_expression COLON unlabeled_statement  { $$ = TreeBuilder::caseLabel(context, $2, $4); }
  | KW_DEFAULT COLON unlabeled_statement  { $$ = TreeBuilder::caseLabel(context, nullptr, $3); }
  | KW_CASE conditional_expression COLON  { $$ = TreeBuilder::caseLabel(context, $2, nullptr); }
  | KW_DEFAULT COLON                    { $$ = TreeBuilder::caseLabel(context, nullptr, nullptr); }
  ;

compound_statement
  : LBRACE RBRACE                           { $$ = nullptr; }
  | LBRACE compound_body RBRACE             { $$ = $2; }
  ;

/* The items of a list name both kinds of statement rather than statement,
 * one unit reduction less per item. */
compound_body
  : declaration                       { $$ = $1; }
  | labeled_statement                 { $$ = $1; }
  | unlabeled_statement               { $$ = $1; }
  | compound_body declaration         { $$ = TreeBuilder::appendToList(context, EOperationType::eSTMTLIST, $1, $2); }
  | compound_body labeled_statement   { $$ = TreeBuilder::appendToList(context, EOperationType::eSTMTLIST, $1, $2); }
  | compound_body unlabeled_statement { $$ = TreeBuilder::appendToList(context, EOperationType::eSTMTLIST, $1, $2); }
  ;

statement_list
  : labeled_statement                 { $$ = $1; }
  | unlabeled_statement               { $$ = $1; }
  | statement_list labeled_statement  { $$ = TreeBuilder::appendToList(context, EOperationType::eSTMTLIST, $1, $2); }
  | statement_list unlabeled_statement  { $$ = TreeBuilder::appendToList(context, EOperationType::eSTMTLIST, $1, $2); }
  ;

expression_statement
  : SEMI                               { $$ = nullptr; }
  | expression SEMI                    { $$ = $1; }
  ;

translation_unit
  : %empty                            { *root = finishTree(context, nullptr); }
  | external_declaration_list         { *root = finishTree(context, $1); }
  ;

/* The items of a program, each kind listed here rather than through a unit
 * rule of its own. */
external_declaration_list
  : function_definition               { $$ = $1; }
  | declaration                       { $$ = $1; }
  | statement_list                    { $$ = $1; }
  | external_declaration_list function_definition  { $$ = TreeBuilder::appendToList(context, EOperationType::eSTMTLIST, $1, $2); }
  | external_declaration_list declaration  { $$ = TreeBuilder::appendToList(context, EOperationType::eSTMTLIST, $1, $2); }
  | external_declaration_list statement_list  { $$ = TreeBuilder::appendToList(context, EOperationType::eSTMTLIST, $1, $2); }
  ;

function_definition
  : type_specifier function_declarator compound_statement  { $$ = TreeBuilder::function(context, $2, $3, $1); }
  ;

%%

int kadl_error(KadlParserContext& context, Expression**, yyscan_t, const char* message) {
  context.raiseError(message);
  context.setSyntaxError();
  // The parse ends here: the nodes built so far belong to no tree.
  context.tree.reset();
  return 1;
}

namespace {

// The names a syntax error prints: the end of input and an unknown character
// keep their traditional spellings.
std::string symbolName(yysymbol_kind_t symbol) {
  if (symbol == YYSYMBOL_YYEOF) return "$end";
  if (symbol == YYSYMBOL_YYUNDEF) return "$undefined";
  return yysymbol_name(symbol);
}

}  // namespace

// "syntax error, unexpected X[, expecting A[ or B[ or C[ or D]]]]": the
// expected tokens are listed only when there are one to four of them.
static int yyreport_syntax_error(const yypcontext_t* parse, KadlParserContext& context,
                                 Expression** root, yyscan_t scanner) {
  yysymbol_kind_t lookahead = yypcontext_token(parse);
  std::string message = "syntax error";
  if (lookahead != YYSYMBOL_YYEMPTY) {
    message += ", unexpected " + symbolName(lookahead);
    yysymbol_kind_t expected[4];
    int count = yypcontext_expected_tokens(parse, expected, 4);
    for (int i = 0; i < count; ++i)
      message += (i == 0 ? ", expecting " : " or ") + symbolName(expected[i]);
  }
  kadl_error(context, root, scanner, message.c_str());
  return 0;
}

/* Last in this unit: the generated scanner's macros stay out of the code
 * above. */
#include "kadl_lexer.cpp"
