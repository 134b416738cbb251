#pragma once
// A value per register number for the optimiser's passes. The compiler
// numbers its registers from 1 upwards, so the numbers of a list are small
// and dense: they index a flat vector, which costs no hashing. A number at or
// above the bound (a list read back from text may name any register) goes to
// a hash map instead, so the table never takes more memory than the bound
// and the registers actually named.

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexor {

template <typename T>
class RegisterTable {
 public:
  // Registers 0 .. flatBound-1 are held flat; every one reads as `empty`
  // until it is set.
  RegisterTable(std::size_t flatBound, T empty)
      : flat_(flatBound, empty), empty_(std::move(empty)) {}

  // The value of a register, made `empty` on first use. Negative numbers
  // (absent registers) are never asked for.
  T& operator[](int reg) {
    const auto index = static_cast<std::size_t>(reg);
    if (index < flat_.size()) return flat_[index];
    return spilled_.try_emplace(reg, empty_).first->second;
  }

  // The value of a register; `empty` when it was never set.
  const T& get(int reg) const {
    const auto index = static_cast<std::size_t>(reg);
    if (index < flat_.size()) return flat_[index];
    const auto found = spilled_.find(reg);
    return found == spilled_.end() ? empty_ : found->second;
  }

 private:
  std::vector<T> flat_;
  std::unordered_map<int, T> spilled_;
  T empty_;
};

}  // namespace vexor
