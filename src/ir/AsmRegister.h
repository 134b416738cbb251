#pragma once
// A register operand of a sequencer instruction: a register number and
// whether the slot holds a register at all. Register 0 always reads zero.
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
      : number_(number), valid_(number >= 0) {}

  constexpr bool isValid() const noexcept { return valid_; }
  // The register number; meaningful only when the register is present.
  constexpr operator int() const noexcept { return number_; }  // NOLINT

  // Two absent registers are equal whatever number they were made from.
  friend constexpr bool operator==(const AsmRegister& a, const AsmRegister& b) noexcept {
    if (!a.valid_ || !b.valid_) return a.valid_ == b.valid_;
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
  std::int32_t number_ = -1;
  bool valid_ = false;
};

// Writes the register number.
std::ostream& operator<<(std::ostream& out, const AsmRegister& reg);

}  // namespace vexor
