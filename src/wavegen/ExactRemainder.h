#pragma once
// std::fmod(x, divisor) for one divisor and many x, bit for bit, in a time
// that does not grow with the exponent gap between x and the divisor. The C
// library reduces x one bit of that gap at a time: a tiny period or a huge
// phase costs it some 2,000 steps a sample. The remainder of a truncating
// division is always a double, so any exact method gives the same bits.

#include <cstdint>

namespace vexor::wavegen {

class ExactRemainder {
 public:
  explicit ExactRemainder(double divisor);

  // x - n * divisor for the integer n that truncates x / divisor, with the
  // sign of x (also when it is zero): std::fmod(x, divisor).
  double operator()(double x);

 private:
  // 2^gap modulo the divisor's significand. The last gap is kept: a wave's
  // samples come in order, so their gap to the period seldom changes.
  std::uint64_t powerOfTwoModulo(int gap);

  double divisor_;
  double magnitude_;  // |divisor|
  bool finite_;       // finite and nonzero: the integer method applies
  std::uint64_t significand_ = 1;  // |divisor| = significand_ * 2^exponent_
  int exponent_ = 0;
  double scale_ = 1.0;  // 2^exponent_, a double from 2^-1074 up
  int lastGap_ = -1;
  std::uint64_t lastPower_ = 0;
};

}  // namespace vexor::wavegen
