/*
 * Pins the two floating comparisons. floatEqual is exact: NaN never equals itself, zeros of either
 * sign are equal, and one ulp apart is unequal, for double and float alike. almostEqual allows a
 * relative gap of one epsilon but not two. The rows show where it stops: values below the smallest
 * normal double count as equal to zero, while tiny values of opposite sign, infinities of opposite
 * sign, and any NaN count as different.
 */
#include "foundation/NumericUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vexor::almostEqual;
using vexor::floatEqual;

namespace {
constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(NumericUtilsTest, FloatEqualIsExact) {
  EXPECT_FALSE(floatEqual(notANumber, notANumber));
  EXPECT_TRUE(floatEqual(0.0, -0.0));
  EXPECT_FALSE(floatEqual(1.0, 1.0 + eps));
  EXPECT_TRUE(floatEqual(inf, inf));
  EXPECT_FALSE(floatEqual(inf, -inf));
  EXPECT_TRUE(floatEqual(0.5f, 0.5f));
  EXPECT_FALSE(floatEqual(std::nanf(""), std::nanf("")));
  EXPECT_FALSE(floatEqual(1.0f, std::nextafter(1.0f, 2.0f)));
}

TEST(NumericUtilsTest, AlmostEqualWithinOneEpsilon) {
  struct Row {
    double a, b;
    bool expected;
  };
  // The first rows give the scale: 1 and 1 + eps are equal, 1 and 1 + 2·eps are not, and -2
  // against -2·(1 + eps) shows the bound is relative.
  const Row rows[] = {
      {1.0, 1.0 + eps, true},
      {1.0, 1.0 + 2 * eps, false},
      {-2.0, -2.0 * (1 + eps), true},
      {0.0, -0.0, true},
      {0.0, 1e-320, true},  // both below the smallest normal double
      {1e-320, -1e-320, false},
      {0.0, 1e-300, false},
      {1.0, -1.0, false},
      {inf, inf, true},
      {-inf, -inf, true},
      {inf, -inf, false},
      {1e308, inf, false},
      {inf, 1e308, false},
      {notANumber, 1.0, false},
      {1.0, notANumber, false},
      {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), false},
      {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), false},
  };
  // The message names both operands, so a failing row can be found.
  for (const auto& row : rows) EXPECT_EQ(almostEqual(row.a, row.b), row.expected) << row.a << " vs " << row.b;
}
