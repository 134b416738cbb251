#include "CompilerFixture.h"

#include "frontend/Expression.h"

#include <gtest/gtest.h>

#include <sstream>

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
