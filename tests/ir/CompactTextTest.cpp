#include "ir/CompactText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace vexor {
namespace {

// Every way of assigning text keeps it, held in place up to the inline
// capacity (the longest such text included) and on the heap beyond.
TEST(CompactTextTest, AssignsFromEachTextKind) {
  const std::string name = "a_label_long_enough_to_leave_the_short_buffer";
  const std::string longestInline(CompactText::kInlineCapacity, 'i');
  const std::string shortestOnHeap(CompactText::kInlineCapacity + 1, 'h');
  for (const std::string& text :
       {std::string(), std::string("x"), longestInline, shortestOnHeap, name}) {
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
    // Between the two forms, both ways, and from a view of itself.
    for (const std::string& before : {std::string("old"), name}) {
      CompactText over(before);
      over = std::string(text);
      EXPECT_EQ(over, text);
      over = std::string_view(over).substr(0, text.size() / 2);
      EXPECT_EQ(over, text.substr(0, text.size() / 2));
      EXPECT_STREQ(over.c_str(), text.substr(0, text.size() / 2).c_str());
    }
  }
}

// Appending grows a text in place while it fits and moves it to the heap
// at the first character beyond; appending its own characters works too.
TEST(CompactTextTest, AppendsAcrossTheInlineCapacity) {
  CompactText text;
  std::string expected;
  for (std::size_t i = 0; i < CompactText::kInlineCapacity + 3; ++i) {
    const std::string more(1, static_cast<char>('a' + i));
    text += more;
    expected += more;
    ASSERT_EQ(text, expected);
    ASSERT_STREQ(text.c_str(), expected.c_str());
  }
  CompactText doubled("abc");
  doubled += doubled.str();
  EXPECT_EQ(doubled, "abcabc");
  doubled += doubled.str();
  doubled += doubled.str();
  EXPECT_EQ(doubled, "abcabcabcabcabcabcabcabc");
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

  CompactText moved(std::move(copy));
  EXPECT_EQ(moved, "start and more");
  EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is empty

  // A text on the heap is handed over, not copied.
  CompactText longText(std::string(40, 'l'));
  const char* const held = longText.c_str();
  CompactText movedLong(std::move(longText));
  EXPECT_EQ(movedLong.c_str(), held);
  EXPECT_TRUE(longText.empty());  // NOLINT: a moved-from text is empty
  movedLong = std::move(moved);
  EXPECT_EQ(movedLong, "start and more");

  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved, CompactText());
  moved += "";
  EXPECT_TRUE(moved.empty());
  moved += "x";
  std::ostringstream out;
  out << moved;
  EXPECT_EQ(out.str(), "x");
  static_assert(sizeof(CompactText) == 2 * sizeof(void*));
}

}  // namespace
}  // namespace vexor
