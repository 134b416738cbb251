/*
 * Checks the text that CompilerMessage::str builds: the kind's label, then " (line: N)" only when
 * the line is above zero and noLine is false, then ": " and the message text.
 */
#include "codegen/CompilerMessage.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

TEST(CompilerMessageTest, TextFormShowsKindAndLineFromOne) {
  struct Case {
    CompilerMessage message;
    bool noLine;
    const char* expected;
  };
  const Case cases[] = {
      {{CompilerMessage::error, 3, "bad"}, false, "Compiler Error (line: 3): bad"},
      {{CompilerMessage::warning, 1, "hm"}, false, "Warning (line: 1): hm"},
      {{CompilerMessage::info, 0, "x"}, false, "Info: x"},
      {{CompilerMessage::info, -2, "x"}, false, "Info: x"},
      {{CompilerMessage::error, 7, "bad"}, true, "Compiler Error: bad"},
      {{static_cast<CompilerMessage::CompilerMessageType>(9), 2, "odd"}, false, " (line: 2): odd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.message.str(c.noLine), c.expected);
  }
}

}  // namespace
}  // namespace vexor
