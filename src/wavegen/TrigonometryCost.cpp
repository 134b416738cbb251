#include "wavegen/TrigonometryCost.h"

#include "foundation/WorkPrices.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vexor::wavegen {

namespace {

// The real roots of a2 x^2 + a1 x + c, in the form that loses no digits to
// cancellation; how many there are.
std::size_t rootsOf(double a2, double a1, double c, double* roots) {
  if (a2 == 0) {
    if (a1 == 0) return 0;
    roots[0] = -c / a1;
    return 1;
  }
  const double discriminant = a1 * a1 - 4 * a2 * c;
  if (!(discriminant >= 0)) return 0;
  const double q = -0.5 * (a1 + std::copysign(std::sqrt(discriminant), a1));
  std::size_t found = 0;
  roots[found++] = q / a2;
  if (q != 0) roots[found++] = c / q;
  return found;
}

}  // namespace

// The magnitude crosses slowFrom only where the quadratic equals +-slowFrom:
// between those places it stays on one side, which a point inside each
// piece tells.
std::uint64_t TrigonometryCost::slowArguments(std::uint64_t count, double a2, double a1, double a0) {
  if (count == 0) return 0;
  const double last = static_cast<double>(count - 1);
  // Nearly every wave stays in the fast range: its arguments are largest at
  // an end, or at the vertex of a parabola.
  const auto fast = [](double argument) { return std::fabs(argument) < slowFrom; };
  const double vertex = a2 != 0 ? std::clamp(-a1 / (2 * a2), 0.0, last) : 0.0;
  if (fast(a0) && fast((a2 * last + a1) * last + a0) && fast((a2 * vertex + a1) * vertex + a0)) return 0;
  // Zero, then the crossings inside (at most four), in order.
  double cuts[5] = {0};
  std::size_t cutCount = 1;
  for (double level : {slowFrom, -slowFrom}) {
    double roots[2];
    const std::size_t found = rootsOf(a2, a1, a0 - level, roots);
    for (std::size_t i = 0; i < found; ++i) {
      if (!(roots[i] > 0 && roots[i] < last)) continue;
      std::size_t place = cutCount++;
      for (; cuts[place - 1] > roots[i]; --place) cuts[place] = cuts[place - 1];
      cuts[place] = roots[i];
    }
  }
  std::uint64_t slow = 0;
  for (std::size_t piece = 0; piece < cutCount; ++piece) {
    const double from = cuts[piece];
    const double to = piece + 1 < cutCount ? cuts[piece + 1] : last;
    const double middle = from + (to - from) / 2;
    const double argument = (a2 * middle + a1) * middle + a0;
    if (!std::isfinite(argument) || std::fabs(argument) < slowFrom) continue;
    // The whole numbers of [from, to], one more at a place where the
    // magnitude crosses: a sample too many, never one too few.
    const double first = std::floor(from);
    const double end = std::min(std::ceil(to), last);
    slow += static_cast<std::uint64_t>(end - first) + 1;
  }
  return std::min(slow, count);
}

std::uint64_t TrigonometryCost::extraWork(std::uint64_t calls, std::uint64_t slowCalls) {
  slowCalls = std::min(slowCalls, calls);
  return (calls - slowCalls) * workPrices::mathCall + slowCalls * workPrices::slowTrigonometry;
}

}  // namespace vexor::wavegen
