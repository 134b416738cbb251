/*
 * Tests the state the assembly line parser keeps between lines: block and line comment flags, line
 * number, program counter, labels, the optimise switch, the syntax error flag, the error callback
 * and tracked string copies.
 */
#include "asm/AsmParserContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexor {
namespace {

// Each comment kind has its own flag. Ending the inner kind leaves the outer open, and isComment
// stays true while either is open.
TEST(AsmParserContextTest, CommentKindsDoNotEndEachOther) {
  AsmParserContext context;
  context.startBlockComment();
  context.startLineComment();  // "//" inside a block comment
  context.endLineComment();    // the caller's end of line
  EXPECT_TRUE(context.isComment());
  EXPECT_FALSE(context.isLineComment());
  context.endBlockComment();
  EXPECT_FALSE(context.isComment());

  context.startLineComment();
  context.startBlockComment();  // "/*" inside a line comment
  context.endBlockComment();
  EXPECT_TRUE(context.isLineComment());
  context.endLineComment();
  EXPECT_FALSE(context.isComment());
}

// A new text restarts line and comment state but keeps what belongs to the
// assembler as a whole.
TEST(AsmParserContextTest, ClearSyntaxErrorStartsANewText) {
  AsmParserContext context;
  context.incrementLineNumber();
  context.incrementProgramCounter();
  context.addLabel("loop");
  context.disableOpt();
  context.startBlockComment();
  context.setSyntaxError();
  context.clearSyntaxError();
  // The line number goes back to its starting 1 after one increment. The block comment and the
  // error flag go too, while the program counter, labels and disabled optimisation remain.
  EXPECT_EQ(context.currentLineNumber(), 1u);
  EXPECT_FALSE(context.isComment());
  EXPECT_FALSE(context.hadSyntaxError());
  EXPECT_EQ(context.programCounter(), 1u);
  EXPECT_TRUE(context.hasLabel("loop"));
  EXPECT_FALSE(context.hasLabel("other"));
  EXPECT_FALSE(context.doOpt());
}

TEST(AsmParserContextTest, ErrorsGoToTheCallbackWithTheLine) {
  AsmParserContext context;
  // Without a callback, raising an error does not mark a syntax error.
  context.raiseError("not tracked");  // no callback: logged only
  EXPECT_FALSE(context.hadSyntaxError());
  std::vector<std::pair<std::int32_t, std::string>> seen;
  context.setErrorCallback([&seen](std::int32_t line, const std::string& text) { seen.emplace_back(line, text); });
  context.incrementLineNumber();
  context.raiseError("Unexpected character");
  // The line starts at 1 and one increment makes it 2, the line the message carries.
  EXPECT_EQ(seen, (std::vector<std::pair<std::int32_t, std::string>>{{2, "Unexpected character"}}));
}

TEST(AsmParserContextTest, TrackedCopiesStayValidUntilCleaned) {
  AsmParserContext context;
  // The pointer must stay valid while a hundred more copies are made. cleanStringCopies releases
  // them all, after which first must not be read.
  const char* first = context.trackedStringCopy("loop");
  for (int i = 0; i < 100; ++i) context.trackedStringCopy("filler" + std::to_string(i));
  EXPECT_STREQ(first, "loop");
  context.cleanStringCopies();
}

}  // namespace
}  // namespace vexor
