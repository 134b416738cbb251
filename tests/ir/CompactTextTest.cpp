#include "ir/CompactText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace vexor {
namespace {

// Every way of assigning empty text leaves no text behind, and every way of
// assigning text keeps it; readers see a std::string either way.
TEST(CompactTextTest, AssignsFromEachTextKind) {
  const std::string name = "a_label_long_enough_to_leave_the_short_buffer";
  for (const std::string& text : {std::string(), std::string("x"), name}) {
    SCOPED_TRACE(text);
    CompactText fromString(text);
    CompactText fromMoved{std::string(text)};
    CompactText fromChars(text.c_str());
    CompactText fromView{std::string_view(text)};
    for (const CompactText* made : {&fromString, &fromMoved, &fromChars, &fromView}) {
      EXPECT_EQ(made->str(), text);
      EXPECT_EQ(made->empty(), text.empty());
      EXPECT_EQ(made->size(), text.size());
      EXPECT_STREQ(made->c_str(), text.c_str());
      EXPECT_EQ(std::string_view(*made), text);
    }
    CompactText assigned("old");
    assigned = text;
    EXPECT_EQ(assigned, text);
    assigned = "old";
    assigned = text.c_str();
    EXPECT_EQ(assigned, text.c_str());
  }
}

// Copies are deep; a move hands the text over and leaves the source empty.
TEST(CompactTextTest, CopiesDeeplyAndMovesByHandingOver) {
  CompactText original("start");
  CompactText copy(original);
  copy += " and more";
  EXPECT_EQ(original, "start");
  EXPECT_EQ(copy, "start and more");

  CompactText assigned;
  assigned = copy;
  EXPECT_EQ(assigned, copy);
  assigned = assigned;  // NOLINT: self-assignment keeps the text
  EXPECT_EQ(assigned, "start and more");

  const char* const held = copy.c_str();
  CompactText moved(std::move(copy));
  EXPECT_EQ(moved.c_str(), held);
  EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is empty

  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved, CompactText());
  moved += "";
  EXPECT_TRUE(moved.empty());
  moved += "x";
  std::ostringstream out;
  out << moved;
  EXPECT_EQ(out.str(), "x");
  static_assert(sizeof(CompactText) == sizeof(void*));
}

}  // namespace
}  // namespace vexor
