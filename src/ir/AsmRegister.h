#pragma once
// A register operand of a sequencer instruction: a register number, or no
// register at all when the number is negative. Register 0 always reads zero.
// The immediate operand travels with it: including this header brings both.

#include "ir/Immediate.h"

#include <cstdint>
#include <limits>
#include <ostream>

namespace vexor {

class AsmRegister {
 public:
  // Absent by default, like a register made from a negative number.
  constexpr AsmRegister() noexcept = default;
  constexpr AsmRegister(int number) noexcept  // NOLINT: converts on purpose
      : number_(number) {}

  constexpr bool isValid() const noexcept { return number_ >= 0; }
  // The register number; meaningful only when the register is present.
  constexpr operator int() const noexcept { return number_; }  // NOLINT

  // Two absent registers are equal whatever number they were made from.
  friend constexpr bool operator==(const AsmRegister& a, const AsmRegister& b) noexcept {
    if (!a.isValid() || !b.isValid()) return a.isValid() == b.isValid();
    return a.number_ == b.number_;
  }
  // Spares `reg == 3` the choice between this and the comparison of ints.
  friend constexpr bool operator==(const AsmRegister& a, int number) noexcept {
    return a == AsmRegister(number);
  }

  // Marks an operand that register allocation is to skip; no core register
  // has this number.
  static constexpr AsmRegister magicSkipRegister() noexcept {
    return AsmRegister(std::numeric_limits<int>::max());
  }

 private:
  // Presence is the sign: one 32-bit number keeps records small.
  std::int32_t number_ = -1;
};

// Writes the register number.
std::ostream& operator<<(std::ostream& out, const AsmRegister& reg);

}  // namespace vexor
