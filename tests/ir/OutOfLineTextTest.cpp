#include "ir/OutOfLineText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace vexor {
namespace {

// Every way of setting a text reads back the same, and an empty text of any
// kind is the empty text.
TEST(OutOfLineTextTest, SetAndRead) {
  OutOfLineText text;
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(text.size(), 0u);
  EXPECT_EQ(text.str(), "");
  const std::string line = "12: var x = getUserReg(0); // a source line, longer than a short text";
  struct Case {
    OutOfLineText text;
    std::string_view expected;
  };
  const Case cases[] = {
      {OutOfLineText(line), line},
      {OutOfLineText(std::string_view("note")), "note"},
      {OutOfLineText("x"), "x"},
      {OutOfLineText(""), ""},
      {OutOfLineText(std::string()), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text.str(), c.expected);
    EXPECT_EQ(c.text.size(), c.expected.size());
    EXPECT_EQ(c.text.empty(), c.expected.empty());
    EXPECT_EQ(c.text, std::string(c.expected));
    std::ostringstream out;
    out << c.text;
    EXPECT_EQ(out.str(), c.expected);
  }

  text = "first";
  text = std::string("second");
  EXPECT_EQ(text, "second");
  text = std::string_view();
  EXPECT_TRUE(text.empty());
  text = "again";
  text.clear();
  EXPECT_TRUE(text.empty());
}

// Copies are deep; a move hands the text over and leaves the source empty.
TEST(OutOfLineTextTest, CopiesAndMoves) {
  OutOfLineText text("kept");
  OutOfLineText copy(text);
  copy = "changed";
  EXPECT_EQ(text, "kept");
  copy = text;
  EXPECT_EQ(copy, text);
  copy = OutOfLineText();
  EXPECT_TRUE(copy.empty());

  OutOfLineText moved(std::move(text));
  EXPECT_EQ(moved, "kept");
  EXPECT_TRUE(text.empty());  // NOLINT: the moved-from state is specified
  text = std::move(moved);
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(moved.empty());  // NOLINT
}

}  // namespace
}  // namespace vexor
