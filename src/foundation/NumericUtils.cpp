/*
 * Rejects NaN, mismatched infinities and opposite signs first, then checks the relative difference
 * against each magnitude.
 */
#include "foundation/NumericUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexor {
namespace {

bool isInfinite(double value) { return std::fabs(value) > std::numeric_limits<double>::max(); }

}  // namespace

bool almostEqual(double a, double b) {
  constexpr double smallestNormal = std::numeric_limits<double>::min();
  constexpr double epsilon = std::numeric_limits<double>::epsilon();
  // Beyond this ratio r / epsilon would overflow.
  constexpr double largestRatio = std::numeric_limits<double>::max() * epsilon;

  if (std::isnan(a) || std::isnan(b)) return false;
  if (isInfinite(b)) return isInfinite(a) && ((a < 0) == (b < 0));
  if (isInfinite(a)) return false;
  // A zero of either sign passes on to the magnitude test.
  if (a != 0 && b != 0 && ((a < 0) != (b < 0))) return false;

  const double aMag = std::max(std::fabs(a), smallestNormal);
  const double bMag = std::max(std::fabs(b), smallestNormal);
  const double ratio = std::max(std::fabs((aMag - bMag) / aMag), std::fabs((aMag - bMag) / bMag));
  if (ratio > largestRatio) return false;
  // Example: 1 against 1 + epsilon gives ratio epsilon, scaled to exactly 1, so they count as
  // equal.
  return ratio * (1.0 / epsilon) <= 1.0;
}

}  // namespace vexor
