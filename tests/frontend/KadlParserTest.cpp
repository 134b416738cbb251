#include "frontend/KadlParser.h"

#include "frontend/Expression.h"
#include "frontend/KadlParserContext.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace vexor;

namespace {

// Compact text of a tree: (head children...), where head is the operator
// symbol, the command or the kind; ":type" marks a declared type.
void dump(const Expression* node, std::ostream& out) {
  if (node == nullptr) {
    out << "null";
    return;
  }
  switch (node->kind) {
    case EOperationType::eVALUE:
      if (node->type == VarType::eSTRING) out << node->name;
      else out << node->value;
      return;
    case EOperationType::eVARIABLETYPE: out << "type:" << str(node->type); return;
    case EOperationType::eVARIABLE: out << node->name; break;
    default:
      out << "(";
      if (node->kind == EOperationType::eOPERATOR) out << str(node->op);
      else if (node->kind == EOperationType::eCOMMAND) out << str(node->command);
      else out << str(node->kind);
      for (const auto& child : node->children) {
        out << " ";
        dump(child.get(), out);
      }
      out << ")";
  }
  if (node->type != VarType::eNOTYPE) out << ":" << str(node->type);
}

std::string dump(const std::shared_ptr<Expression>& root) {
  std::ostringstream out;
  dump(root.get(), out);
  return out.str();
}

struct Parse {
  int result;
  std::shared_ptr<Expression> root;
  std::vector<std::pair<int, std::string>> errors;
  bool syntaxError;
};

Parse parse(const std::string& text) {
  Parse p{};
  KadlParserContext context;
  context.reset();
  context.setErrorCallback(
      [&](int line, const std::string& message) { p.errors.emplace_back(line, message); });
  p.result = parseKadl(context, text, p.root);
  p.syntaxError = context.hadSyntaxError();
  return p;
}

struct ShapeCase {
  const char* program;
  const char* tree;
};

TEST(KadlParserTest, TreeShapes) {
  const ShapeCase cases[] = {
      {"", "null"},
      {";", "null"},
      {"x = 1 + 2 * 3 - 4;", "(= x (- (+ 1 (* 2 3)) 4))"},
      {"a = b = c ? d : e ? f : g;", "(= a (= b (eCONDEXPR c d (eCONDEXPR e f g))))"},
      {"x = a << 1 >> 2 < 3 == 4 & 5 ^ 6 | 7 && 8 || 9;",
       "(= x (|| (&& (| (^ (& (== (< (>> (<< a 1) 2) 3) 4) 5) 6) 7) 8) 9))"},
      {"x = a || b && c | d ^ e & f != g >= h >> i - j % k;",
       "(= x (|| a (&& b (| c (^ d (& e (!= f (>= g (>> h (- i (% j k)))))))))))"},
      {"x = -~!+y;", "(= x (eNEG (eINV (eNOT (ePOS y)))))"},
      // postfix operators bind tighter than prefix ones
      {"x = -a[1] + !f(2) - ++b--;",
       "(= x (- (+ (eNEG (eARRAY a 1)) (eNOT (eFUNCTIONCALL f 2))) (++ null (-- b null))))"},
      {"++x; x--; f(); g(1, \"s\", h[2]);",
       "(eSTMTLIST (++ null x) (-- x null) (eFUNCTIONCALL f null) "
       "(eFUNCTIONCALL g (eARGLIST 1 \"s\" (eARRAY h 2))))"},
      {"x += 2;", "(= x (+ x 2))"},
      {"a[i] <<= 1;", "(= (eARRAY a i) (<< (eARRAY a i) 1))"},
      {"if (a) if (b) x = 1; else y = 1;", "(eIF a (eIFELSE b (= x 1) (= y 1)))"},
      {"var a = 1, b;", "(eDECLLIST (= a 1):var b:var)"},
      {"wave w[4]; const c[];", "(eSTMTLIST (eARRAY w 4):wave (eARRAY c null):const)"},
      {"{ { a = 1; b = 1; } c = 1; }", "(eSTMTLIST (= a 1) (= b 1) (= c 1))"},
      {"x = 1; { y = 2; z = 3; } w = 4;",
       "(eSTMTLIST (= x 1) (eSTMTLIST (= y 2) (= z 3)) (= w 4))"},
      {"a; var b; c; d;", "(eSTMTLIST a b:var (eSTMTLIST c d))"},
      {"{} {;}", "(eSTMTLIST null null)"},
      {"switch (x) { case 1: a; b; case 2: default: c; }",
       "(eSWITCH x (eSTMTLIST (eCASE 1 a) b (eCASE 2 null) (eCASE null c)))"},
      {"while (a) b; do c; while (d); repeat (3) {}",
       "(eSTMTLIST (eWHILE a b) (eDOWHILE d c) (eREPEAT 3 null))"},
      {"for (var i = 0; i < 3; i++) x; for (;;) {}",
       "(eSTMTLIST (eFOR (= i 0):var (< i 3) (++ i null) x) (eFOR null null null null))"},
      {"for (i = 0; i;) break;", "(eFOR (= i 0) i null (eBREAK))"},
      {"continue; return; return x;", "(eSTMTLIST (eCONTINUE) (eRETURN) (eRETURN x))"},
      {"var f(const a, var) { return a; } void g() {}",
       "(eSTMTLIST (eFUNCTION (eFUNCTIONCALL f) (ePARAMLIST a:const type:var) (eRETURN a) "
       "type:var) (eFUNCTION (eFUNCTIONCALL g) null null type:void))"},
      {"string s = \"a\\\"b\";", "(= s \"a\\\"b\"):string"},
      {"x = 'c' + 0x10 + 1.5;", "(= x (+ (+ 'c' 16) 1.5))"},
      // a call's only argument of each kind, and a list of them
      {"f(a); g(a + b); h(a = b); k((a), b);",
       "(eSTMTLIST (eFUNCTIONCALL f a) (eFUNCTIONCALL g (+ a b)) (eFUNCTIONCALL h (= a b)) "
       "(eFUNCTIONCALL k (eARGLIST a b)))"},
      // calls of two and more arguments, the last one unary or binary
      {"f(a, b); g(a + 1, b * 2); h(a, b, c - 1); k(-a, (b), c[1]); m(a = 1, b ? c : d);",
       "(eSTMTLIST (eFUNCTIONCALL f (eARGLIST a b)) (eFUNCTIONCALL g (eARGLIST (+ a 1) (* b 2))) "
       "(eFUNCTIONCALL h (eARGLIST a b (- c 1))) "
       "(eFUNCTIONCALL k (eARGLIST (eNEG a) b (eARRAY c 1))) "
       "(eFUNCTIONCALL m (eARGLIST (= a 1) (eCONDEXPR b c d))))"},
      // names and literals end where their token ends, whatever follows
      {"ab=cd;ef(gh,\"ij\");k(l\t,m);", "(eSTMTLIST (= ab cd) (eFUNCTIONCALL ef (eARGLIST gh \"ij\")) "
       "(eFUNCTIONCALL k (eARGLIST l m)))"},
      // declarations of one name, with a value of each kind or none
      {"var a; var b = 1; const c = a + b; var d[2]; var e = f = 2; { cvar g; }",
       "(eSTMTLIST a:var (= b 1):var (= c (+ a b)):const (eARRAY d 2):var (= e (= f 2)):var "
       "g:cvar)"},
      // blocks of one statement as branches and on their own
      {"if (a) { b; } else { c; } { d; } if (e) f; else g;",
       "(eSTMTLIST (eIFELSE a b c) d (eIFELSE e f g))"},
  };
  for (const ShapeCase& c : cases) {
    Parse p = parse(c.program);
    EXPECT_EQ(p.result, 0) << c.program;
    EXPECT_TRUE(p.errors.empty()) << c.program;
    EXPECT_EQ(dump(p.root), c.tree) << c.program;
  }
}

TEST(KadlParserTest, AssignmentMarksItsTarget) {
  Parse p = parse("a = 1;\nb += 2;");
  ASSERT_EQ(p.result, 0);
  const Expression& plain = *p.root->children[0];
  EXPECT_EQ(plain.children[0]->direction, EDirection::eIN);
  EXPECT_EQ(plain.children[0]->category, EValueCategory::eLVALUE);
  EXPECT_EQ(plain.children[1]->category, EValueCategory::eRVALUE);
  // The copy standing left of a compound assignment keeps the target's
  // defaults; the target inside the operation is marked.
  const Expression& compound = *p.root->children[1];
  EXPECT_EQ(compound.line, 2);
  EXPECT_EQ(compound.children[0]->direction, EDirection::eINOUT);
  EXPECT_EQ(compound.children[0]->category, EValueCategory::eNOVALUECATEGORY);
  const Expression& target = *compound.children[1]->children[0];
  EXPECT_EQ(target.direction, EDirection::eIN);
  EXPECT_EQ(target.category, EValueCategory::eLVALUE);
}

TEST(KadlParserTest, NodesCarryTheirLine) {
  Parse p = parse("switch (x) {\ncase 1:\n  a;\ncase 2:\n}");
  ASSERT_EQ(p.result, 0);
  const Expression& body = *p.root->children[1];
  EXPECT_EQ(body.children[0]->line, 2);  // a case with a statement: one line above
  EXPECT_EQ(body.children[1]->line, 5);  // without one: the line of the "}"
}

TEST(KadlParserTest, SyntaxErrorsNameTheTokenAndTheExpectedOnes) {
  struct Case {
    const char* program;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"x = 1", 1, "syntax error, unexpected $end, expecting ';'"},
      {"var;", 1, "syntax error, unexpected ';', expecting IDENTIFIER"},
      {"a.b;", 1, "syntax error, unexpected $undefined, expecting ';'"},
      {"\n}", 2, "syntax error, unexpected '}', expecting $end"},
      {"x = 1;\n,", 2, "syntax error, unexpected ',', expecting $end"},  // after a whole program
      {"switch (x) y;", 1, "syntax error, unexpected IDENTIFIER, expecting '{'"},
      {"x = a,\n b;", 1, "syntax error, unexpected ',', expecting ';'"},
      {"f(var a);", 1, "syntax error, unexpected KW_VAR"},
      {"x = (1;", 1, "syntax error, unexpected ';', expecting ')'"},
      {"if (a) {\n\n else", 3, "syntax error, unexpected KW_ELSE"},
      {"do x; while (y)", 1, "syntax error, unexpected $end, expecting ';'"},
      {"var x = 1 var", 1, "syntax error, unexpected KW_VAR, expecting ',' or ';'"},
      {"f(1 2)", 1, "syntax error, unexpected CONSTANT, expecting ')' or ','"},
      {"f(a + b c);", 1, "syntax error, unexpected IDENTIFIER, expecting ')' or ','"},
      // after a first argument and after a list of them
      {"f(a, b c);", 1, "syntax error, unexpected IDENTIFIER, expecting ')' or ','"},
      {"f(a, b + c d);", 1, "syntax error, unexpected IDENTIFIER, expecting ')' or ','"},
      {"f(a, b, c;", 1, "syntax error, unexpected ';', expecting ')' or ','"},
      {"f(a, );", 1, "syntax error, unexpected ')'"},
      {"f(a + 1, b, ;", 1, "syntax error, unexpected ';'"},
      {"{ x;\n ]", 2, "syntax error, unexpected ']'"},
      {"var x = a + b c", 1, "syntax error, unexpected IDENTIFIER, expecting ',' or ';'"},
      {"{ var x y }", 1, "syntax error, unexpected IDENTIFIER, expecting ',' or ';'"},
      {"var x\n y", 2, "syntax error, unexpected IDENTIFIER, expecting ',' or ';'"},
      {"if (a) b;\n else ]", 2, "syntax error, unexpected ']'"},
      {"if (a) { b; }\n)", 2, "syntax error, unexpected ')', expecting $end"},
      // only a unary expression is assigned to, whatever binds tighter than '='
      {"a + b = c;", 1, "syntax error, unexpected '=', expecting ';'"},
      {"x = a ? b c;", 1, "syntax error, unexpected IDENTIFIER, expecting ':'"},
      {"switch (x) { case 1 x; }", 1, "syntax error, unexpected IDENTIFIER, expecting ':'"},
      {"var a[1 = 2];", 1, "syntax error, unexpected '=', expecting ']'"},
      {"x = a < b\n== c +;", 2, "syntax error, unexpected ';'"},
      // seven expected tokens (the type keywords and ')') are not listed
      {"var f(a) {}", 1, "syntax error, unexpected IDENTIFIER"},
  };
  for (const Case& c : cases) {
    Parse p = parse(c.program);
    EXPECT_EQ(p.result, 1) << c.program;
    EXPECT_TRUE(p.syntaxError) << c.program;
    EXPECT_EQ(p.root, nullptr) << c.program;
    EXPECT_EQ(p.errors, (std::vector<std::pair<int, std::string>>{{c.line, c.message}}))
        << c.program;
  }
}

TEST(KadlParserTest, LexicalErrorsDoNotStopTheParse) {
  Parse p = parse("x = 1; # \ny = 0b1" + std::string(70, '0') + ";");
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.errors, (std::vector<std::pair<int, std::string>>{
                          {1, "Unexpected character"},
                          {2, "binary number has more than 64 significant digits"}}));
  EXPECT_FALSE(p.syntaxError);  // the code generator's callback marks it
  EXPECT_EQ(dump(p.root), "(eSTMTLIST (= x 1) (= y 1.84467e+19))");
}

TEST(KadlParserTest, NestingDepthLimit) {
  // Deeper than the initial stacks, within the limit.
  std::string nested = "x = " + std::string(1000, '(') + "1" + std::string(1000, ')') + ";";
  EXPECT_EQ(parse(nested).result, 0);

  std::string tooDeep = "x = " + std::string(10000, '(') + "1" + std::string(10000, ')') + ";";
  Parse p = parse(tooDeep);
  EXPECT_EQ(p.result, 2);
  EXPECT_TRUE(p.syntaxError);
  EXPECT_EQ(p.errors, (std::vector<std::pair<int, std::string>>{{1, "memory exhausted"}}));
}

TEST(KadlParserTest, VeryLongProgramsReleaseAndCopyWithoutRecursion) {
  // A left-recursive chain as deep as the program is long.
  std::string sum = "x = 0";
  for (int i = 0; i < 200000; ++i) sum += "+1";
  Parse p = parse(sum + ";");
  ASSERT_EQ(p.result, 0);
  std::shared_ptr<Expression> copy = copyExpression(p.root);
  EXPECT_EQ(copy->children[1]->op, EOperator::eADD);
  p.root.reset();
  copy.reset();

  // A syntax error at the end releases the partial chain.
  EXPECT_EQ(parse(sum + " +").result, 1);
}

// Random token soups and truncated valid programs must end in a result, never
// in a crash or a leak.
TEST(KadlParserTest, FuzzedInputs) {
  const std::vector<std::string> pieces = {
      "x", "1", "0x1F", "0b1", "1.5e3", "\"s\"", "'c'", "(", ")", "[", "]", "{", "}", ";",
      ",", ":", "?", "=", "+=", "<<=", "+", "-", "*", "/", "%", "<<", "==", "&&", "!", "~",
      "++", ".", "#", "/*", "*/", "//", "\n", "var", "const", "wave", "if", "else", "for",
      "while", "do", "switch", "case", "default", "repeat", "return", "break", "\xC3\xA9"};
  const std::string valid =
      "const N = 3;\nvar f(var a, const b) { if (a > b) return a; else return b; }\n"
      "wave w = gauss(N, 1);\nfor (var i = 0; i < N; i++) { switch (i) { case 1: x += f(i, 2); "
      "default: repeat (2) {} } }\ndo { y = x ? 1 : 2; } while (y < 3);\n";
  std::mt19937 random(12345);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    if (round % 2 == 0) {
      int length = static_cast<int>(random() % 40);
      for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()] + " ";
    } else {
      text = valid.substr(0, random() % (valid.size() + 1));
    }
    Parse p = parse(text);
    EXPECT_TRUE(p.result == 0 || p.result == 1) << text;
    EXPECT_EQ(p.result == 1, p.syntaxError) << text;
  }
  EXPECT_EQ(parse(valid).result, 0);
}

}  // namespace
