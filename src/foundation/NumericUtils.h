#pragma once
// Floating-point comparison: exact equality for the compiler's decisions, and
// equality within one double epsilon for callers that tolerate rounding.

namespace vexor {

// Plain IEEE equality: NaN equals nothing, +0 equals -0, no tolerance. The
// compiler relies on this exactness (a divisor compared with 0.0, case labels).
inline bool floatEqual(float a, float b) { return a == b; }
inline bool floatEqual(double a, double b) { return a == b; }

// Equal within one double epsilon of relative difference. Zero and subnormal
// magnitudes are lifted to the smallest normal double first, so they count as
// equal to each other; infinities equal only infinities of the same sign.
bool almostEqual(double a, double b);

}  // namespace vexor
