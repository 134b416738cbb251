#include "wavegen/ExactRemainder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using vexor::wavegen::ExactRemainder;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kMinNormal = std::numeric_limits<double>::min();
constexpr double kMinSubnormal = std::numeric_limits<double>::denorm_min();

// The remainder is exact, so it must have the library's bits: the sign of a
// zero and every last bit.
void expectLibraryBits(ExactRemainder& remainder, double x, double divisor) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(remainder(x)),
            std::bit_cast<std::uint64_t>(std::fmod(x, divisor)))
      << std::hexfloat << "fmod(" << x << ", " << divisor << ")";
}

TEST(ExactRemainderTest, EdgeCasesHaveTheLibraryBits) {
  const double divisors[] = {3.0,   -3.0,  0.1,    1e-300,       2e-294, 6.67e5, 1e300,
                             kMax,  -kMax, 1.0,    kMinNormal,   1e-310, kMinSubnormal,
                             0x1.fffffffffffffp0,  0.0,          -0.0,   kInf,   -kInf,
                             kNaN};
  const double xs[] = {0.0,    -0.0,  1.0,   -1.0,          3.0,         -3.0,  -4.0,
                       4.0,    7.5,   -7.5,  0.1,           0.3,         1e300, -1e300,
                       1e-300, kMax,  -kMax, kMinNormal,    1e-310,      kMinSubnormal,
                       123456789.0,   2e-294 * 7,            0x1.fffffffffffffp0,
                       0x1.fffffffffffffp12,  0x1.fffffffffffffp13,  // a gap of 11 and 12 to 3
                       kInf,   -kInf, kNaN};
  for (double divisor : divisors) {
    ExactRemainder remainder(divisor);
    for (double x : xs) {
      if (std::isnan(std::fmod(x, divisor))) {
        EXPECT_TRUE(std::isnan(remainder(x))) << x << " " << divisor;
      } else {
        expectLibraryBits(remainder, x, divisor);
      }
    }
  }
}

// Random significands over the whole exponent range, many x for each divisor
// in random order, so that the kept power of two is both reused and replaced.
TEST(ExactRemainderTest, RandomPairsHaveTheLibraryBits) {
  std::mt19937_64 random(20240607);
  auto anyFinite = [&random] {
    std::uniform_int_distribution<int> exponent(-1074, 1023);
    double significand = 1.0 + static_cast<double>(random() >> 12) * 0x1p-52;
    double value = std::ldexp(significand, exponent(random));
    return random() & 1 ? -value : value;
  };
  for (int d = 0; d < 1000; ++d) {
    double divisor = anyFinite();
    ExactRemainder remainder(divisor);
    for (int i = 0; i < 100; ++i) expectLibraryBits(remainder, anyFinite(), divisor);
  }
}

// A wave's pattern: consecutive samples plus a phase, against a tiny period.
TEST(ExactRemainderTest, ConsecutiveSamplesOverTinyPeriodHaveTheLibraryBits) {
  const double period = 119000000 / 1e300;
  ExactRemainder remainder(period);
  for (int i = 0; i < 5000; ++i) expectLibraryBits(remainder, i + 0.25, period);
}

}  // namespace
