#include "wavegen/ExactRemainder.h"

#include <bit>
#include <cmath>

namespace vexor::wavegen {
namespace {

// A significand (< 2^53) shifted by up to this many bits still fits 64: an
// ordinary period needs no 128-bit product.
constexpr int kShiftableGap = 11;

// A positive finite double as significand * 2^exponent, significand < 2^53.
// A subnormal keeps its raw fraction and the smallest exponent.
struct Split {
  std::uint64_t significand;
  int exponent;
};

Split split(double magnitude) {
  constexpr std::uint64_t fractionMask = (std::uint64_t{1} << 52) - 1;
  auto bits = std::bit_cast<std::uint64_t>(magnitude);
  auto fraction = bits & fractionMask;
  auto biased = static_cast<int>(bits >> 52);
  if (biased == 0) return {fraction, -1074};
  return {fraction | (fractionMask + 1), biased - 1075};
}

// a * b mod m for a, b < m < 2^53: the product needs 128 bits.
std::uint64_t multiplyModulo(std::uint64_t a, std::uint64_t b, std::uint64_t m) {
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(a) * b % m);
}

}  // namespace

ExactRemainder::ExactRemainder(double divisor)
    : divisor_(divisor),
      magnitude_(std::fabs(divisor)),
      finite_(std::isfinite(divisor) && divisor != 0) {
  if (!finite_) return;
  Split s = split(magnitude_);
  significand_ = s.significand;
  exponent_ = s.exponent;
  scale_ = std::ldexp(1.0, exponent_);
}

// |x| = mx * 2^ex and |divisor| = my * 2^ey with ex >= ey, so
// |x| mod |divisor| = ((mx * 2^(ex - ey)) mod my) * 2^ey, an exact double.
double ExactRemainder::operator()(double x) {
  if (!finite_ || !std::isfinite(x)) return std::fmod(x, divisor_);  // NaN, or x itself
  double magnitude = std::fabs(x);
  if (magnitude < magnitude_) return x;  // also keeps the sign of a zero
  Split s = split(magnitude);
  int gap = s.exponent - exponent_;
  std::uint64_t remainder =
      gap <= kShiftableGap
          ? (s.significand << gap) % significand_
          : multiplyModulo(s.significand % significand_, powerOfTwoModulo(gap), significand_);
  // The product is the exact remainder, a double, so it is not rounded. A
  // zero takes the sign of x too, as fmod(-4, 2) is -0.
  return std::copysign(static_cast<double>(remainder) * scale_, x);
}

// By squaring: at most two products per bit of the gap, some 22 in all.
std::uint64_t ExactRemainder::powerOfTwoModulo(int gap) {
  if (gap == lastGap_) return lastPower_;
  std::uint64_t power = 1 % significand_;
  std::uint64_t square = 2 % significand_;
  for (unsigned rest = static_cast<unsigned>(gap); rest != 0; rest >>= 1) {
    if (rest & 1) power = multiplyModulo(power, square, significand_);
    square = multiplyModulo(square, square, significand_);
  }
  lastGap_ = gap;
  lastPower_ = power;
  return power;
}

}  // namespace vexor::wavegen
