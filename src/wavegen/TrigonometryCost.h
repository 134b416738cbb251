#pragma once
// What the sines and cosines of a wave cost beyond a plain sample. The C
// library reduces an argument below about 10^8 in a few steps; beyond it, it
// takes the slow reduction through the bits of 2/pi, which makes a sample
// several times as costly. A generator whose arguments grow with its
// arguments (a phase of 1e300, 1e200 periods, a wide rrc) reaches that range
// for some or all of its samples: this counts which, before the samples are
// made, so that the wave is charged what it will cost.

#include <cstdint>

namespace vexor::wavegen {

class TrigonometryCost {
 public:
  // From this magnitude on, the C library's sine and cosine take the slow
  // reduction.
  static constexpr double slowFrom = 105414350.0;

  // How many of the arguments a2 j^2 + a1 j + a0, for j = 0 .. count - 1,
  // lie at or beyond slowFrom in magnitude; at most one off at each place
  // the arguments cross it. Arguments that are not finite cost nothing
  // more: the library answers them at once.
  static std::uint64_t slowArguments(std::uint64_t count, double a2, double a1, double a0);

  // The picoseconds beyond plain samples' that `calls` sines, cosines,
  // exponentials or logarithms take, `slowCalls` of them sines or cosines
  // with a slow argument.
  static std::uint64_t extraWork(std::uint64_t calls, std::uint64_t slowCalls);
};

}  // namespace vexor::wavegen
