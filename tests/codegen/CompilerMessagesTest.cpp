#include "CompilerFixture.h"

#include "eval/CompilerException.h"
#include "frontend/Expression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace vexor::testing {
namespace {

using Type = CompilerMessage::CompilerMessageType;

class CompilerMessagesTest : public ::testing::Test {
 protected:
  CompilerSetup setup{AwgDeviceType::MusaroSg};
  Compiler& compiler = *setup.compiler;
};

TEST_F(CompilerMessagesTest, OneTrailingLineFeedIsCutAndLineAndTextDeduplicate) {
  compiler.compilerMessage(Type::info, 4, "x\n");
  compiler.compilerMessage(Type::info, 4, "x");
  compiler.compilerMessage(Type::info, 4, "y\n\n");
  compiler.compilerMessage(Type::info, 5, "x");
  compiler.warningMessage("w", 6);
  compiler.errorMessage("w", 6);  // a duplicate, but it still counts as an error
  compiler.compilerMessage(Type::info, 2, "");
  compiler.compilerMessage(Type::info, 2, "\n");
  EXPECT_TRUE(compiler.hasError());
  EXPECT_EQ(messageTexts(compiler),
            (std::vector<std::string>{"2 4 x", "2 4 y\n", "2 5 x", "1 6 w", "2 2 "}));
}

TEST_F(CompilerMessagesTest, TypedRecordersReadANegativeLineAsTheCurrentLine) {
  compiler.setLineNr(12);
  compiler.warningMessage("a", -1);
  compiler.infoMessage("b", -5);
  compiler.compilerMessage(Type::warning, -1, "c");  // the general recorder keeps it
  compiler.errorMessage("d", 0);
  EXPECT_EQ(messageTexts(compiler),
            (std::vector<std::string>{"1 12 a", "2 12 b", "1 -1 c", "0 0 d"}));
  EXPECT_EQ(compiler.getCurrentLine(), 12);
}

TEST_F(CompilerMessagesTest, ParserErrorsAreErrorsWithoutTheErrorFlag) {
  EXPECT_EQ(compileError(compiler, "var a;\nvar b = ;"), "Syntax error while parsing sequence");
  EXPECT_FALSE(compiler.hasError());
  const auto messages = compiler.getCompileMessages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0].type, Type::error);
  EXPECT_EQ(messages[0].line, 2);
}

// Deduplication is by hashing: many distinct and repeated messages stay in
// their first-recorded order.
TEST_F(CompilerMessagesTest, ManyMessagesKeepTheirFirstOrder) {
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 2000; ++i) compiler.infoMessage("n" + std::to_string(i % 100), i / 100 + 1);
  }
  const auto messages = compiler.getCompileMessages();
  ASSERT_EQ(messages.size(), 2000u);
  EXPECT_EQ(messages[101].text, "n1");
  EXPECT_EQ(messages[101].line, 2);
  compiler.reset();
  EXPECT_TRUE(compiler.getCompileMessages().empty());
  compiler.infoMessage("n1", 2);
  EXPECT_EQ(compiler.getCompileMessages().size(), 1u);
}

// A string of 2^doublings characters, made in the program.
std::string doubled(int doublings) {
  std::string text = "string s = \"x\";\n";
  for (int i = 0; i < doublings; ++i) text += "s = s + s;\n";
  return text;
}

// The characters formatted (a format's text and its string arguments,
// whatever precision cuts them to, for info and error alike) and the
// messages stored are charged as messages; a stored message counts its
// copies as memory. Each program fits the standard limits.
TEST(CompilerMessagesBudgetTest, FormattingAndStoringMessagesAreCharged) {
  struct Case {
    std::string program;
    std::uint64_t work;    // 0: the standard limit
    std::uint64_t memory;  // 0: the standard limit
    std::string refusal;   // its start
  };
  const auto formatting = [](const std::string& seconds) {
    return "compilation stopped: the program would take more than " + seconds +
           " s of processor time to compile, most of it formatting messages of long texts in loops the compiler "
           "unrolls (print fewer or shorter texts)";
  };
  const std::string loop = "cvar i;\nfor (i = 0; i < 100; i++) { ";
  // 100 arguments of 64 Ki characters, cut to nothing: 0.85 ms.
  const std::string cutArguments = doubled(16) + loop + "info(\"%.0s%d\", s, i); }\n";
  const std::string cutErrorArguments = doubled(16) + loop + "error(\"%.0s%d\", s, i); }\n";
  // 100 formats of 16 Ki characters.
  const std::string longFormats = doubled(14) + loop + "info(s + \"%d\", i); }\n";
  // 40 distinct messages of 32 Ki characters: their entries hold 1.3 MB,
  // and each message stored counts twice, which passes 2.5 MB at the 35th.
  const std::string longMessages = doubled(15) + "cvar i;\nfor (i = 0; i < 40; i++) { info(s + \"%d\", i); }\n";
  const Case cases[] = {
      {cutArguments, 500'000'000, 0, formatting("0.0005")},
      {cutErrorArguments, 500'000'000, 0, formatting("0.0005")},
      {longFormats, 1'000'000'000, 0, formatting("0.001")},
      {longMessages, 0, 2'500'000,
       "compilation stopped: the program holds more than 2500000 bytes of memory while it is compiled, most of "
       "them for its messages ("},
  };
  for (const Case& c : cases) {
    CompilerSetup setup{AwgDeviceType::MusaroSg};
    EvaluationBudget::Limits limits = setup.compiler->getEvaluationLimits();
    if (c.work != 0) limits.work = c.work;
    if (c.memory != 0) limits.memoryBytes = c.memory;
    setup.compiler->setEvaluationLimits(limits);
    EXPECT_THROW(setup.compiler->compile(c.program), CompilerException) << c.program;
    EXPECT_EQ(budgetRefusal(*setup.compiler).rfind(c.refusal, 0), 0u) << budgetRefusal(*setup.compiler);

    CompilerSetup standard{AwgDeviceType::MusaroSg};
    try {
      standard.compiler->compile(c.program);
    } catch (const CompilerException&) {
      // error() fails the compilation, not the budget
    }
    EXPECT_EQ(budgetRefusal(*standard.compiler), "<none>") << c.program;
  }
}

// A message in code that is only checked (a branch or a case not taken, a
// function's body at its definition, a repeat's trial) is not formatted,
// but the errors of its format are reported at its line all the same.
TEST(CompilerMessagesBudgetTest, ErrorsOfMessagesInDroppedCodeAreReported) {
  const std::string fewer = "function 'info' expected less arguments with the given string";
  const std::string more = "function 'info' expected more arguments with the given string";
  struct Case {
    std::string program;
    std::string message;
  };
  const Case cases[] = {
      {"cvar i = 0;\nif (i) {\n  info(\"%d\", i, i);\n} else {\n  i = 1;\n}\n", "0 3 " + fewer},
      {"cvar i = 0;\nswitch (i) {\n  case 1:\n    info(\"%d %d\", i);\n  default:\n    i = 2;\n}\n", "0 4 " + more},
      {"void f(cvar x) {\n  info(\"%1%\");\n}\n", "0 2 " + more},
      {"cvar i = 0;\nif (i) {\n  info(\"50%\");\n} else {\n  i = 1;\n}\n",
       "0 3 boost::bad_format_string: format-string is ill-formed"},
      {"var a = getUserReg(0);\nrepeat (3) {\n  info(\"%d\", a);\n}\n",
       "0 3 invalid argument type var in function 'info'; expects argument '2' to be string"},
  };
  for (const Case& c : cases) {
    CompilerSetup setup{AwgDeviceType::MusaroSg};
    EXPECT_THROW(setup.compiler->compile(c.program), CompilerException) << c.program;
    EXPECT_EQ(messageTexts(*setup.compiler), std::vector<std::string>{c.message}) << c.program;
  }
}

// Ordinary messages are kept as before, repeats dropped, in the order of
// their entries; taking them leaves none, and a repeat taken is new again.
TEST(CompilerMessagesBudgetTest, OrdinaryMessagesCompileAsBefore) {
  CompilerSetup setup{AwgDeviceType::MusaroSg};
  setup.compiler->compile("cvar i;\nfor (i = 0; i < 3; i++) {\ninfo(\"n=%d %s\", i, \"x\");\ninfo(\"same\");\n}\n");
  EXPECT_EQ(messageTexts(*setup.compiler),
            (std::vector<std::string>{"2 3 n=0 x", "2 4 same", "2 3 n=1 x", "2 3 n=2 x"}));
  const std::vector<CompilerMessage> taken = setup.compiler->takeCompileMessages();
  EXPECT_EQ(taken.size(), 4u);
  EXPECT_TRUE(setup.compiler->getCompileMessages().empty());
  setup.compiler->infoMessage("same", 4);
  EXPECT_EQ(messageTexts(*setup.compiler), std::vector<std::string>{"2 4 same"});
}

std::string printed(const Compiler& compiler, const std::shared_ptr<Expression>& node) {
  std::ostringstream out;
  compiler.printAST(out, node, "");
  return out.str();
}

TEST_F(CompilerMessagesTest, PrintAstOfLeavesAndNestedChildren) {
  auto value = std::make_shared<Expression>();
  value->kind = EOperationType::eVALUE;
  value->value = 2.5;
  value->line = 3;
  EXPECT_EQ(printed(compiler, value), "eVALUE = 2.5 (VALUE)  (line: 3)\n");
  EXPECT_EQ(printed(compiler, nullptr), "NULL\n");

  EXPECT_EQ(printed(compiler, compiler.parse("var a;\nwhile (a) { b = 'x'; c; }")),
            "eSTMTLIST  (line: 2)\n"
            "|-eVARIABLE = a (var) [INOUT]  (line: 1)\n"
            "`-eCOMMAND (eWHILE)  (line: 2)\n"
            "  |-eVARIABLE = a [INOUT]  (line: 2)\n"
            "  `-eSTMTLIST  (line: 2)\n"
            "    |-eOPERATOR (=)  (line: 2)\n"
            "    | |-eVARIABLE = b [IN]  (line: 2)\n"
            "    | `-eVALUE = 'x' (STRING)  (line: 2)\n"
            "    `-eVARIABLE = c [INOUT]  (line: 2)\n");
}

}  // namespace
}  // namespace vexor::testing
