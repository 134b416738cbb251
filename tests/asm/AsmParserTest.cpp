#include "asm/AsmParser.h"

#include "asm/AsmExpression.h"
#include "asm/AsmParserContext.h"
#include "ir/Assembler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vexor {
namespace {

class AsmParserTest : public testing::Test {
 protected:
  AsmParserTest() {
    context.setErrorCallback([this](std::int32_t line, const std::string& text) {
      messages.push_back(std::to_string(line) + ": " + text);
    });
  }

  // The node of one line, as the assembler reads it: a fresh scanner over the
  // same context, a line comment ended afterwards.
  std::unique_ptr<AsmExpression> parse(const std::string& line) {
    std::unique_ptr<AsmExpression> root;
    result = parseAsmLine(context, line, root);
    return root;
  }

  std::unique_ptr<AsmExpression> parseLine(const std::string& line) {
    auto root = parse(line);
    context.endLineComment();
    return root;
  }

  AsmParserContext context;
  std::vector<std::string> messages;
  int result = 0;
};

// Numbers saturate at 64 bits and keep their low 32; registers read their
// digits the same way; hexadecimal needs a lower-case "x"; a decimal number
// with the suffix u is marked as written as an address.
TEST_F(AsmParserTest, TokensBecomeOperandNodes) {
  const struct {
    const char* line;
    const char* rendering;
  } cases[] = {
      {"addi r7, R7, -5", "addi (cmd)\n  R7 (reg)\n  R7 (reg)\n  -5 (value)\n"},
      {"ADDI R1, R0, +7", "addi (cmd)\n  R1 (reg)\n  R0 (reg)\n  7 (value)\n"},
      {"cwvf 4294967295", "cwvf (cmd)\n  -1 (value)\n"},
      {"cwvf 0xFFFFFFFF", "cwvf (cmd)\n  -1 (value)\n"},
      {"cwvf 0x1fA", "cwvf (cmd)\n  506 (value)\n"},
      {"cwvf 0x10000000F", "cwvf (cmd)\n  15 (value)\n"},
      {"cwvf 99999999999999999999", "cwvf (cmd)\n  -1 (value)\n"},   // 2^63 - 1
      {"cwvf -99999999999999999999", "cwvf (cmd)\n  0 (value)\n"},   // -2^63
      {"cwvf 0xFFFFFFFFFFFFFFFFFFFF", "cwvf (cmd)\n  -1 (value)\n"},
      {"st R4294967297, 5", "st (cmd)\n  R1 (reg)\n  5 (value)\n"},
      {"st R1, 146u", "st (cmd)\n  R1 (reg)\n  146u (value)\n"},
      {"cwvf 4294967295u", "cwvf (cmd)\n  4294967295u (value)\n"},
      {"cwvf 4294967297u", "cwvf (cmd)\n  1u (value)\n"},
      {"jmp R12a", "jmp (cmd)\n  R12a (name)\n"},
      {"wvfs 1, R2, 5", "wvfs (cmd)\n  1 (value)\n  R2 (reg)\n  5 (value)\n"},
      {"msg \"a \\\" b\"", "msg (cmd)\n  \"a \\\" b\" (name)\n"},
      {"\tnop\r", "nop (cmd)\n"},
  };
  for (const auto& c : cases) {
    const auto node = parseLine(c.line);
    ASSERT_NE(node, nullptr) << c.line;
    EXPECT_EQ(str(*node), c.rendering) << c.line;
  }
  EXPECT_TRUE(messages.empty()) << messages[0];
}

TEST_F(AsmParserTest, LabelsMarkerAndProgramCounter) {
  auto first = parseLine("loop: addi R1, R1, 1 #disableOpt // count");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->command, Assembler::ADDI);
  EXPECT_EQ(first->operands.size(), 3u);
  ASSERT_TRUE(first->label.has_value());
  EXPECT_EQ(first->label->name, "loop");
  EXPECT_EQ(first->label->address, 0);
  EXPECT_FALSE(context.doOpt());

  // A label-only line names the next instruction and takes no word.
  auto labelOnly = parseLine("next:");
  EXPECT_EQ(labelOnly->command, Assembler::LABEL);
  EXPECT_EQ(labelOnly->label->address, 1);
  EXPECT_TRUE(labelOnly->operands.empty());
  auto nop = parseLine("nop");
  EXPECT_EQ(nop->value, 1);  // its program counter
  EXPECT_TRUE(context.doOpt());
  EXPECT_EQ(context.programCounter(), 2u);
  EXPECT_EQ(context.currentLineNumber(), 4u);
  EXPECT_TRUE(messages.empty());
}

TEST_F(AsmParserTest, CommentsCarryFromLineToLine) {
  EXPECT_EQ(parse("// only a comment"), nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(context.isLineComment());  // until the caller ends the line
  context.endLineComment();

  EXPECT_EQ(parseLine("/* start"), nullptr);
  EXPECT_EQ(parseLine("still nop, R1 */ nop")->command, Assembler::NOP);
  EXPECT_EQ(parseLine("nop /* x */ #disableOpt")->command, Assembler::NOP);
  EXPECT_FALSE(context.doOpt());
  EXPECT_EQ(parseLine("nop // #disableOpt")->command, Assembler::NOP);
  EXPECT_TRUE(context.doOpt());  // a marker inside a comment is comment text

  // Behind "//" a placeholder line is comment text; inside a block comment
  // it is taken.
  EXPECT_EQ(parseLine("nop // placeholder # {\"k\": 1}")->command, Assembler::NOP);
  parseLine("/*");
  const auto placeholder = parseLine("placeholder # {\"k\": 1} ");
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->command, Assembler::EMPTY);
  EXPECT_EQ(placeholder->node, "{\"k\": 1}");
  EXPECT_TRUE(messages.empty());
}

// Errors while scanning or building keep the line's node; a syntax error
// drops it. Either way the line number advances by one, so every message
// carries the number of its own line.
TEST_F(AsmParserTest, ErrorsCarryTheirLineAndSyntaxErrorsDropTheNode) {
  const auto split = parseLine("placeholder # a # b");
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->node, "a");
  EXPECT_EQ(parseLine("foo R1")->command, Assembler::EMPTY);
  EXPECT_EQ(parseLine("nop $")->command, Assembler::NOP);
  EXPECT_EQ(parseLine("nop R1 R2"), nullptr);  // reduced to a line before the error
  EXPECT_NE(result, 0);
  EXPECT_EQ(parseLine("x: nop")->label->name, "x");
  EXPECT_EQ(parseLine("x:")->command, Assembler::LABEL);
  EXPECT_EQ(parseLine("*/"), nullptr);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "1: line needs to contain exactly one '#' character",
                          "2: unknown command: foo",
                          "3: Unexpected character",
                          "4: syntax error, unexpected REGISTER, expecting end of file",
                          "6: label x defined multiple times",
                          "7: unexpected token '*/'",
                      }));
  EXPECT_EQ(context.currentLineNumber(), 8u);
  EXPECT_TRUE(context.hadSyntaxError());
}

}  // namespace
}  // namespace vexor
