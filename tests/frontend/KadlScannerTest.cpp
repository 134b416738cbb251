#include "frontend/Expression.h"
#include "frontend/KadlParser.h"
#include "frontend/KadlParserContext.h"

#include "kadl_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace vexor;

namespace {

// One token as the parser would see it: code, then the number or the text.
struct Token {
  int code;
  std::string text;  // identifier / literal text, or the number printed
  bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Token& token) {
  return out << "{" << token.code << ", \"" << token.text << "\"}";
}

std::string printNumber(double value) {
  std::ostringstream out;
  out.precision(17);
  out << value;
  return out.str();
}

struct Scan {
  std::vector<Token> tokens;
  std::vector<std::pair<int, std::string>> errors;  // (line, message)
  int finalLine = 0;
};

Scan scan(const std::string& text) {
  Scan result;
  KadlParserContext context;
  context.reset();
  context.setErrorCallback(
      [&](int line, const std::string& message) { result.errors.emplace_back(line, message); });
  KadlScanner scanner(context, text);
  KADL_STYPE value;
  while (int code = kadl_lex(&value, scanner.handle())) {
    if (code == CONSTANT)
      result.tokens.push_back({code, printNumber(value.number)});
    else if (code == IDENTIFIER || code == STRING_LITERAL)
      result.tokens.push_back({code, value.text});
    else
      result.tokens.push_back({code, ""});
  }
  result.finalLine = context.currentLineNumber();
  return result;
}

Token num(const char* printed) { return {CONSTANT, printed}; }
Token id(const char* name) { return {IDENTIFIER, name}; }
Token str(const char* text) { return {STRING_LITERAL, text}; }
Token tok(int code) { return {code, ""}; }

struct TokenCase {
  std::string input;
  std::vector<Token> expected;
};

TEST(KadlScannerTest, LiteralsAndIdentifiers) {
  const TokenCase cases[] = {
      // hexadecimal: low 32 bits, unsigned; beyond 64 bits counts as all ones
      {"0x1F 0XfF", {num("31"), num("255")}},
      {"0x100000000 0xFFFFFFFF", {num("0"), num("4294967295")}},
      {"0x123456789abcdef0123", {num("4294967295")}},
      {"0x", {num("0"), id("x")}},
      // base 2: full 64-bit value; leading zeros do not count
      {"0b101 0B11", {num("5"), num("3")}},
      {"0b" + std::string(70, '0') + "1", {num("1")}},
      {"0b" + std::string(64, '1'), {num("1.8446744073709552e+19")}},
      {"0b", {num("0"), id("b")}},
      {"0b102", {num("2"), num("2")}},
      // decimal: leading zeros stay decimal; low 32 bits, signed
      {"007 019", {num("7"), num("19")}},
      {"2147483647 2147483648 4294967296", {num("2147483647"), num("-2147483648"), num("0")}},
      {"99999999999999999999", {num("-1")}},
      // eighteen digits and more, below, at and beyond the saturation limit
      {"999999999999999999 1000000000000000001 9223372036854775807 9223372036854775808",
       {num("-1486618625"), num("-1486618623"), num("-1"), num("-1")}},
      // reals
      {"1e5 1E-2 .5 2. 1.25e+1", {num("100000"), num("0.01"), num("0.5"), num("2"), num("12.5")}},
      {"1e", {num("1"), id("e")}},
      {"1..2", {num("1"), num("0.20000000000000001")}},
      {"1.5f", {num("1.5"), id("f")}},
      // literals keep their quotes and escapes
      {R"("a\"b\n" "")", {str(R"("a\"b\n")"), str(R"("")")}},
      {R"('ab' '\'')", {str("'ab'"), str(R"('\'')")}},
      // identifiers: UTF-8 letters, keywords only when whole
      {"\xC3\xA9t\xC3\xA9 _x1 varx var", {id("\xC3\xA9t\xC3\xA9"), id("_x1"), id("varx"), tok(KW_VAR)}},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80z", {id("\xE2\x82\xAC"), id("\xF0\x9F\x98\x80z")}},
  };
  for (const TokenCase& c : cases) {
    Scan result = scan(c.input);
    EXPECT_EQ(result.tokens, c.expected) << c.input;
    EXPECT_TRUE(result.errors.empty()) << c.input;
  }
}

TEST(KadlScannerTest, OperatorsKeywordsAndLongestMatch) {
  const TokenCase cases[] = {
      {"<<= >>= << >> <= >= == != && || ++ --",
       {tok(LSH_ASSIGN), tok(RSH_ASSIGN), tok(LSH_OP), tok(RSH_OP), tok(LE_OP), tok(GE_OP),
        tok(EQ_OP), tok(NE_OP), tok(AND_OP), tok(OR_OP), tok(INC_OP), tok(DEC_OP)}},
      {"*= /= %= += -= &= ^= |=",
       {tok(MUL_ASSIGN), tok(DIV_ASSIGN), tok(MOD_ASSIGN), tok(ADD_ASSIGN), tok(SUB_ASSIGN),
        tok(AND_ASSIGN), tok(XOR_ASSIGN), tok(OR_ASSIGN)}},
      {"a+++b", {id("a"), tok(INC_OP), tok(PLUS), id("b")}},
      {"x.y", {id("x"), tok(KADL_UNDEF), id("y")}},  // no token of the grammar
      {"const cvar string void wave case default if else switch while do for continue break "
       "return repeat",
       {tok(KW_CONST), tok(KW_CVAR), tok(KW_STRING), tok(KW_VOID), tok(KW_WAVE), tok(KW_CASE),
        tok(KW_DEFAULT), tok(KW_IF), tok(KW_ELSE), tok(KW_SWITCH), tok(KW_WHILE), tok(KW_DO),
        tok(KW_FOR), tok(KW_CONTINUE), tok(KW_BREAK), tok(KW_RETURN), tok(KW_REPEAT)}},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(scan(c.input).tokens, c.expected) << c.input;
}

// The parser's rules for binary operators build their node from the
// operator each operator token hands over.
TEST(KadlScannerTest, BinaryOperatorsHandOverTheirOperator) {
  const struct {
    const char* text;
    int code;
    EOperator op;
  } cases[] = {
      {"*", STAR, EOperator::eMUL},        {"/", SLASH, EOperator::eDIV},
      {"%", PERCENT, EOperator::eMOD},     {"+", PLUS, EOperator::eADD},
      {"-", MINUS, EOperator::eSUB},       {"<<", LSH_OP, EOperator::eLSHIFT},
      {">>", RSH_OP, EOperator::eRSHIFT},  {"<", LESS, EOperator::eLT},
      {">", GREATER, EOperator::eGT},      {"<=", LE_OP, EOperator::eLE},
      {">=", GE_OP, EOperator::eGE},       {"==", EQ_OP, EOperator::eEQ},
      {"!=", NE_OP, EOperator::eNE},       {"&", AMP, EOperator::eBITAND},
      {"^", CARET, EOperator::eBITXOR},    {"|", PIPE, EOperator::eBITOR},
      {"&&", AND_OP, EOperator::eLOGAND},  {"||", OR_OP, EOperator::eLOGOR},
  };
  KadlParserContext context;
  context.reset();
  for (const auto& c : cases) {
    KadlScanner scanner(context, std::string(" ") + c.text + " ");
    KADL_STYPE value;
    value.op = EOperator::eNOOP;
    EXPECT_EQ(kadl_lex(&value, scanner.handle()), c.code) << c.text;
    EXPECT_EQ(value.op, c.op) << c.text;
  }
}

TEST(KadlScannerTest, CommentsAreIgnoredTokenStreams) {
  const TokenCase cases[] = {
      {"a // x */ b\nc", {id("a"), id("c")}},
      {"a /* b \"*/\" c */ d", {id("a"), id("d")}},
      {"a /* b // c */ d", {id("a"), id("d")}},
      {"a // b /* c\nd", {id("a"), id("d")}},
      {"a /* /* b */ c */", {id("a"), id("c")}},  // no nesting: the second */ is an error
      {"a /* never closed", {id("a")}},
      {"a // comment\rb", {id("a"), id("b")}},
      {"/* # \xE9 0b" + std::string(80, '1') + " */x", {id("x")}},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(scan(c.input).tokens, c.expected) << c.input;
  EXPECT_TRUE(scan("/* # \xE9 0b" + std::string(80, '1') + " */").errors.empty());
}

TEST(KadlScannerTest, LexicalErrorsAreReportedAtTheirLineAndSkipped) {
  struct Case {
    std::string input;
    std::vector<Token> tokens;
    std::vector<std::pair<int, std::string>> errors;
  };
  const Case cases[] = {
      {"a\n*/ b", {id("a"), id("b")}, {{2, "unexpected token '*/'"}}},
      {"a /* /* b */ c */", {id("a"), id("c")}, {{1, "unexpected token '*/'"}}},
      {"#\n\xE9 x", {id("x")}, {{1, "Unexpected character"}, {2, "Unexpected character"}}},
      {"''", {}, {{1, "Unexpected character"}, {1, "Unexpected character"}}},
      {"\"open\nx", {id("open"), id("x")}, {{1, "Unexpected character"}}},
      // more than 64 significant binary digits
      {"\n\n0b1" + std::string(64, '0') + " y",
       {num("1.8446744073709552e+19"), id("y")},
       {{3, "binary number has more than 64 significant digits"}}},
  };
  for (const Case& c : cases) {
    Scan result = scan(c.input);
    EXPECT_EQ(result.tokens, c.tokens) << c.input;
    EXPECT_EQ(result.errors, c.errors) << c.input;
  }
}

// A literal that does not close on its line reports its quote and scans on
// behind it; the later quotes of that kind on the line fail alike, and the
// next line starts afresh.
TEST(KadlScannerTest, UnclosedLiteralsFailUpToTheLineEnd) {
  struct Case {
    std::string input;
    std::vector<Token> tokens;
    std::vector<std::pair<int, std::string>> errors;
  };
  const std::pair<int, std::string> bad1{1, "Unexpected character"};
  const Case cases[] = {
      {"\"a\\\"b\n\"c\"", {id("a"), id("b"), str("\"c\"")}, {bad1, bad1, bad1}},
      {"'a\\'b\n'c'", {id("a"), id("b"), str("'c'")}, {bad1, bad1, bad1}},
      {"\"x 'y'\n", {id("x"), str("'y'")}, {bad1}},        // the other kind still closes
      {"'x \"y\"\n", {id("x"), str("\"y\"")}, {bad1}},
      {"\" ' a\n\"b\" 'c'", {id("a"), str("\"b\""), str("'c'")}, {bad1, bad1}},
      {"a \"b\\\n\"c\"", {id("a"), id("b"), str("\"c\"")}, {bad1, bad1}},  // backslash-newline
      {"\"a\"\"b", {str("\"a\""), id("b")}, {bad1}},
      {"// \"\\\"\\\"\nx", {id("x")}, {}},                 // inside a comment: no word
      {"/* \" */ x", {id("x")}, {}},
  };
  for (const Case& c : cases) {
    Scan result = scan(c.input);
    EXPECT_EQ(result.tokens, c.tokens) << c.input;
    EXPECT_EQ(result.errors, c.errors) << c.input;
  }
  // A long line of escaped quotes: one error per quote and backslash.
  std::string text = "\"";
  for (int i = 0; i < 100000; ++i) text += "\\\"";
  text += "\n'";
  for (int i = 0; i < 100000; ++i) text += "\\'";
  Scan result = scan(text + "\nz");
  EXPECT_EQ(result.errors.size(), 2u * 200001u);
  EXPECT_EQ(result.tokens, std::vector<Token>{id("z")});
}

// Tokens that stop short of a longer one: the scanner hands the unfinished
// tail back and goes on as with the shorter token.
TEST(KadlScannerTest, UnfinishedTokensFallBackOnTheShorterOne) {
  struct Case {
    std::string input;
    std::vector<Token> tokens;
    int errors;  // "Unexpected character", all on line 1
  };
  const Case cases[] = {
      // an unfinished UTF-8 sequence after a keyword, an identifier, blanks
      {"if\xC3x", {tok(KW_IF), id("x")}, 1},
      {"ab\xE0\x80 c", {id("ab"), id("c")}, 2},
      {"a\xF0\x90\x80", {id("a")}, 3},
      {"  \xC3 y", {id("y")}, 1},
      // a base prefix or an exponent without digits
      {"0X 0b", {num("0"), id("X"), num("0"), id("b")}, 0},
      {"1E+ 2.5e-x", {num("1"), id("E"), tok(PLUS), num("2.5"), id("e"), tok(MINUS), id("x")}, 0},
      // literals cut off by the line's end after blanks or a backslash
      {" 'ab\n", {id("ab")}, 1},
      {"  \"ab\\\nx", {id("ab"), id("x")}, 2},
      {"'\\\n", {}, 2},
      {"'ab\\\nx", {id("ab"), id("x")}, 2},
  };
  const std::pair<int, std::string> unexpected{1, "Unexpected character"};
  for (const Case& c : cases) {
    Scan result = scan(c.input);
    EXPECT_EQ(result.tokens, c.tokens) << c.input;
    const std::vector<std::pair<int, std::string>> errors(c.errors, unexpected);
    EXPECT_EQ(result.errors, errors) << c.input;
  }
}

TEST(KadlScannerTest, LineCounting) {
  EXPECT_EQ(scan("a\n/*\n\n*/\nb").finalLine, 5);    // newlines in a block comment count
  EXPECT_EQ(scan("a\r\nb\rc").finalLine, 2);         // a carriage return does not
  Scan nul = scan(std::string("a\0b\n\n", 5));       // a NUL ends the text
  EXPECT_EQ(nul.tokens, std::vector<Token>{id("a")});
  EXPECT_EQ(nul.finalLine, 1);
}

TEST(KadlScannerTest, ErrorWithoutCallbackIsNotFatal) {
  KadlParserContext context;
  context.reset();
  KadlScanner scanner(context, "# a");
  KADL_STYPE value;
  EXPECT_EQ(kadl_lex(&value, scanner.handle()), IDENTIFIER);
  EXPECT_FALSE(context.hadSyntaxError());
}

}  // namespace
