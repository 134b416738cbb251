#include "wavegen/TrigonometryCost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace vexor::testing {
namespace {

using wavegen::TrigonometryCost;

std::uint64_t countedOneByOne(std::uint64_t count, double a2, double a1, double a0) {
  std::uint64_t slow = 0;
  for (std::uint64_t j = 0; j < count; ++j) {
    const double x = static_cast<double>(j);
    const double argument = (a2 * x + a1) * x + a0;
    if (std::isfinite(argument) && std::fabs(argument) >= TrigonometryCost::slowFrom) ++slow;
  }
  return slow;
}

// The count found from where the arguments cross the threshold matches a
// count sample by sample, up to one sample too many at each crossing (never
// one too few): lines rising and falling through it or through zero, from
// inside or beyond it, parabolas opening up and down with their vertex
// inside the wave, and arguments all below it or all beyond it.
TEST(TrigonometryCostTest, SlowArgumentsMatchACountSampleBySample) {
  const double t = TrigonometryCost::slowFrom;
  struct Case {
    double a2, a1, a0;
    int crossings;  // the most places where the magnitude crosses t
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {0, 0, 2 * t, 0},
      {0, t / 3000, 0, 1},
      {0, -t / 3000, 0, 1},
      {0, t / 2500, -t * 1.5, 2},
      {0, -t / 4000, t * 0.9, 1},
      {0, t / 5000, t * 3, 0},
      {0, 1e190, 1e200, 0},
      {t / 2.5e7, -t / 2500, 0, 2},
      {-t / 1e7, t / 1000, -t / 2, 4},
      {t / 4e6, 0, 0, 1},
      {1e-3, 0.5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a2 << " j^2 + " << c.a1 << " j + " << c.a0);
    const std::uint64_t exact = countedOneByOne(10000, c.a2, c.a1, c.a0);
    const std::uint64_t found = TrigonometryCost::slowArguments(10000, c.a2, c.a1, c.a0);
    EXPECT_GE(found, exact);
    EXPECT_LE(found, exact + static_cast<std::uint64_t>(c.crossings));
  }
  EXPECT_EQ(TrigonometryCost::slowArguments(0, 0, 1e300, 1e300), 0u);
  // Arguments that are not finite are answered at once.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(TrigonometryCost::slowArguments(100, 0, inf, 0), 0u);
  EXPECT_EQ(TrigonometryCost::slowArguments(100, 0, 0, std::nan("")), 0u);
}

}  // namespace
}  // namespace vexor::testing
