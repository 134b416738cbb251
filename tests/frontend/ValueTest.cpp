#include "frontend/Value.h"

#include <boost/numeric/conversion/converter_policies.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace vexor {
namespace {

TEST(ValueTest, ConstructorsSetTheTag) {
  EXPECT_EQ(Value().type(), Value::UNSET);
  EXPECT_EQ(Value(3).type(), Value::INT);
  EXPECT_EQ(Value(true).type(), Value::BOOL);
  EXPECT_EQ(Value(2.5).type(), Value::DOUBLE);
  EXPECT_EQ(Value("w").type(), Value::STRING);
  EXPECT_EQ(Value(std::string("w")).type(), Value::STRING);
}

TEST(ValueTest, DoubleToIntTruncatesAndWrapsTheUnsignedRange) {
  struct Case {
    double in;
    int32_t out;
  };
  const Case cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {0.5, 0},
      {-2147483648.5, -2147483647 - 1},
      {2147483647.9, 2147483647},
      {2147483648.0, -2147483647 - 1},
      {2147483649.0, -2147483647},
      {4294967295.0, -1},
      {4294967295.9, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Value(c.in).toInt(), c.out) << c.in;
  }
}

TEST(ValueTest, DoubleToIntRangeErrors) {
  EXPECT_THROW(Value(-2147483649.0).toInt(), boost::numeric::negative_overflow);
  EXPECT_THROW(Value(-1e300).toInt(), boost::numeric::negative_overflow);
  EXPECT_THROW(Value(4294967296.0).toInt(), boost::numeric::positive_overflow);
  EXPECT_THROW(Value(std::numeric_limits<double>::infinity()).toInt(),
               boost::numeric::positive_overflow);
}

// NaN would pass both range tests; it must fail as a numeric cast error that
// is neither overflow, so the emitters that saturate overflows let it escape.
TEST(ValueTest, NanToIntIsANumericCastErrorButNoOverflow) {
  const Value nan(std::nan(""));
  try {
    (void)nan.toInt();
    FAIL() << "no exception";
  } catch (const boost::numeric::negative_overflow&) {
    FAIL() << "negative overflow";
  } catch (const boost::numeric::positive_overflow&) {
    FAIL() << "positive overflow";
  } catch (const boost::numeric::bad_numeric_cast&) {
  }
}

TEST(ValueTest, StringToInt) {
  EXPECT_EQ(Value("  42xyz").toInt(), 42);
  EXPECT_EQ(Value("-17").toInt(), -17);
  EXPECT_EQ(Value("4294967297").toInt(), 1);
  EXPECT_THROW(Value("x").toInt(), std::invalid_argument);
  EXPECT_THROW(Value("99999999999999999999").toInt(), std::out_of_range);
}

TEST(ValueTest, StringToDouble) {
  EXPECT_DOUBLE_EQ(Value(" 2.5e1abc").toDouble(), 25.0);
  EXPECT_TRUE(std::isinf(Value("inf").toDouble()));
  EXPECT_TRUE(std::isnan(Value("nan").toDouble()));
  EXPECT_THROW(Value("abc").toDouble(), std::invalid_argument);
  EXPECT_THROW(Value("1e999").toDouble(), std::out_of_range);
}

TEST(ValueTest, NumericConversions) {
  EXPECT_EQ(Value(true).toInt(), 1);
  EXPECT_EQ(Value(false).toDouble(), 0.0);
  EXPECT_EQ(Value(-7).toDouble(), -7.0);
  EXPECT_EQ(Value(0.25).toDouble(), 0.25);
}

TEST(ValueTest, ToBool) {
  EXPECT_FALSE(Value(1e-17).toBool());
  EXPECT_TRUE(Value(-1e-15).toBool());
  EXPECT_TRUE(Value(std::numeric_limits<double>::epsilon()).toBool());
  EXPECT_TRUE(Value("true").toBool());
  EXPECT_FALSE(Value("True").toBool());
  EXPECT_FALSE(Value("1").toBool());
  EXPECT_TRUE(Value(-3).toBool());
  EXPECT_FALSE(Value(0).toBool());
}

TEST(ValueTest, ToString) {
  EXPECT_EQ(Value(true).toString(), "1");
  EXPECT_EQ(Value(false).toString(), "0");
  EXPECT_EQ(Value(-12).toString(), "-12");
  EXPECT_EQ(Value(0.5).toString(), "0.500000");
  EXPECT_EQ(Value(-0.0).toString(), "-0.000000");
  EXPECT_EQ(Value(1e-7).toString(), "0.000000");
  EXPECT_EQ(Value("abc").toString(), "abc");
}

TEST(ValueTest, Equality) {
  EXPECT_FALSE(Value(1) == Value(1.0));
  EXPECT_FALSE(Value(1) == Value(true));
  EXPECT_TRUE(Value(0.1 + 0.2) == Value(0.3));
  EXPECT_FALSE(Value(1e20) == Value(1e20 + 1e5));
  EXPECT_TRUE(Value(true) == Value(true));
  EXPECT_TRUE(Value("ab") == Value("ab"));
  EXPECT_FALSE(Value("ab") == Value("abc"));
  EXPECT_FALSE(Value(std::nan("")) == Value(std::nan("")));
  EXPECT_FALSE(Value() == Value(0));
}

TEST(ValueTest, UnsetValueRaisesValueException) {
  struct Case {
    void (*op)();
    const char* text;
  };
  const Case cases[] = {
      {[] { (void)Value().toInt(); }, "unknown value type detected in toInt conversion"},
      {[] { (void)Value().toDouble(); }, "unknown value type detected in toDouble conversion"},
      {[] { (void)Value().toBool(); }, "unknown value type detected in toBool conversion"},
      {[] { (void)Value().toString(); }, "unknown value type detected in toString conversion"},
      {[] { (void)(Value() == Value()); }, "unknown value type detected in comparison"},
  };
  for (const auto& c : cases) {
    try {
      c.op();
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (const ValueException& e) {
      EXPECT_STREQ(e.what(), c.text) << c.text;
    }
  }
  EXPECT_STREQ(ValueException().what(), "Value Exception");
}

// Joins lengthen a shared buffer in place where the left text ends it: no
// text that shares the buffer may change, whichever of them is joined.
// Short texts are held in place instead: both kinds are tried, and joins
// that cross from one to the other.
TEST(ValueTest, JoinedTextsLeaveTheTextsTheySharedAlone) {
  for (const std::string& base : {std::string("ab"), std::string("ab") + std::string(18, '-')}) {
    SCOPED_TRACE(base);
    const Value ab(base);
    const Value copy = ab;
    const Value abx = Value::joined(ab, Value("x"));
    const Value aby = Value::joined(ab, Value("y"));
    const Value doubled = Value::joined(abx, abx);
    const Value again = Value::joined(doubled, abx);
    const Value empty("");
    const std::string x = base + "x";
    const struct {
      const Value& value;
      std::string text;
    } cases[] = {
        {ab, base},
        {copy, base},
        {abx, x},
        {aby, base + "y"},
        {doubled, x + x},
        {again, x + x + x},
        {Value::joined(empty, ab), base},
        {Value::joined(ab, empty), base},
        {Value::joined(empty, empty), ""},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(c.value.toString(), c.text);
      EXPECT_EQ(c.value.textLength(), c.text.size()) << c.text;
    }
    EXPECT_TRUE(Value::joined(copy, Value("x")) == abx);
    EXPECT_THROW((void)Value::joined(ab, Value(1)), ValueException);
  }
  EXPECT_EQ(Value(2.5).textLength(), 0u);
}

// What a join tells it copied: both texts into a fresh one, the right one
// alone where the left one ends its buffer and the buffer has room, the
// left one again where the buffer moves to grow.
TEST(ValueTest, JoinsTellWhatTheyCopied) {
  const Value left(std::string(40, 'a'));  // a buffer of 40 characters, full
  std::size_t copied = 0;
  const Value grown = Value::joined(left, Value("bcd"), &copied);  // the buffer moves
  EXPECT_EQ(copied, 43u);
  Value::joined(grown, Value("e"), &copied);  // it has room now
  EXPECT_EQ(copied, 1u);
  const Value fresh = Value::joined(left, Value("x"), &copied);  // left no longer ends its buffer
  EXPECT_EQ(copied, 41u);
  Value::joined(fresh, Value("yz"), &copied);  // made to measure: moves
  EXPECT_EQ(copied, 43u);
  Value::joined(Value(""), left, &copied);  // nothing copied
  EXPECT_EQ(copied, 0u);
}

TEST(ValueTest, CopiesAreDeep) {
  Value a("text");
  Value b = a;
  a = Value(1);
  EXPECT_EQ(b.toString(), "text");
}

// Every kind copies, moves and is assigned over every other kind (a text
// over a number and back being where a held string must start or end its
// life); each result reads as its source did.
TEST(ValueTest, CopiesMovesAndAssignmentsAcrossKinds) {
  const std::string longText(40, 'w');  // beyond the short-string buffer
  const Value kinds[] = {Value(), Value(-5), Value(true), Value(2.5), Value("s"), Value(longText)};
  auto same = [](const Value& a, const Value& b) {
    EXPECT_EQ(a.type(), b.type());
    if (!b.isUnset()) {
      EXPECT_EQ(a.toString(), b.toString());
    }
  };
  for (const Value& from : kinds) {
    for (const Value& over : kinds) {
      SCOPED_TRACE(std::string(from.isUnset() ? "unset" : from.toString()) + " over " +
                   (over.isUnset() ? "unset" : over.toString()));
      Value copied = over;
      copied = from;
      same(copied, from);
      Value source = from;
      Value moved = over;
      moved = std::move(source);
      same(moved, from);
      Value constructed(std::move(moved));
      same(constructed, from);
      constructed = constructed;  // NOLINT: self-assignment keeps the value
      same(constructed, from);
    }
  }
}

// A text moved away, by construction or by assignment over a text or a
// number, leaves its source the empty text: with the buffer gone, the old
// length would read past the room held in place.
TEST(ValueTest, AMovedFromTextIsEmpty) {
  for (const std::string& text : {std::string("short"), std::string(40, 'w')}) {
    SCOPED_TRACE(text);
    Value constructedFrom(text);
    const Value constructed(std::move(constructedFrom));
    Value assignedOverText(text);
    Value overText("other");
    overText = std::move(assignedOverText);
    Value assignedOverNumber(text);
    Value overNumber(3);
    overNumber = std::move(assignedOverNumber);
    for (const Value* moved : {&constructedFrom, &assignedOverText, &assignedOverNumber}) {
      EXPECT_TRUE(moved->isString());  // NOLINT: read after the move on purpose
      EXPECT_EQ(moved->textLength(), 0u);
      EXPECT_EQ(moved->toString(), "");
    }
    EXPECT_EQ(constructed.toString(), text);
    EXPECT_EQ(overText.toString(), text);
    EXPECT_EQ(overNumber.toString(), text);
  }
}

}  // namespace
}  // namespace vexor
