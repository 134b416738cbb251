/*
 * Checks that an Immediate's kind (signed, unsigned or label) counts toward equality, and that its
 * int conversion, toString and stream output agree across numbers and labels. It also checks that
 * a label's text is owned by each copy, assignment and move.
 */
#include "ir/Immediate.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

namespace vexor {
namespace {

TEST(ImmediateTest, KindIsPartOfEquality) {
  EXPECT_FALSE(Immediate(5u) == Immediate(5));
  // An unsigned value wrapped in AddressImpl<unsigned> compares equal to the plain unsigned
  // Immediate of the same value.
  EXPECT_EQ(Immediate(5u), Immediate(AddressImpl<unsigned>(5u)));
  EXPECT_EQ(Immediate(std::string("a")), Immediate("a"));
  EXPECT_FALSE(Immediate(std::string("a")) == Immediate(std::string("b")));
}

TEST(ImmediateTest, IntValueAndText) {
  struct Case {
    Immediate immediate;
    int value;
    const char* text;
  };
  // Each row gives the int conversion and the text expected. Labels, the empty one included,
  // convert to -1, and so does 0xFFFFFFFFu, whose text still prints unsigned.
  const Case cases[] = {
      {Immediate(5u), 5, "5"},
      {Immediate(5), 5, "5"},
      {Immediate(0xFFFFFFFFu), -1, "4294967295"},
      {Immediate(-12), -12, "-12"},
      {Immediate(std::string("loop")), -1, "loop"},
      {Immediate(std::string()), -1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.immediate), c.value) << c.text;
    EXPECT_EQ(toString(c.immediate), c.text) << c.text;
    std::ostringstream out;
    out << c.immediate;
    EXPECT_EQ(out.str(), c.text) << c.text;
  }
  EXPECT_EQ(Immediate(std::string("loop")).label(), "loop");
  EXPECT_EQ(Immediate(3).label(), "");
  EXPECT_TRUE(Immediate(std::string()).isLabel());
}

// A label's text is the immediate's own: copies and assignments leave the
// source as it was, and a number assigned over a label drops its text.
TEST(ImmediateTest, CopiesOwnTheirText) {
  const Immediate loop("loop, a name longer than any short text");
  Immediate copy(loop);
  Immediate assigned(5);
  assigned = loop;
  EXPECT_EQ(copy, loop);
  EXPECT_EQ(assigned, loop);
  assigned = copy;
  copy = Immediate(7);
  EXPECT_EQ(copy.label(), "");
  EXPECT_EQ(int(copy), 7);
  EXPECT_EQ(assigned.label(), loop.label());
  Immediate moved(std::move(assigned));
  EXPECT_EQ(moved, loop);
}

}  // namespace
}  // namespace vexor
