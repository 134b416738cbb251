#pragma once
// A value per number, for the numbers the compiler counts up from 0 or 1 in
// each compilation: registers and instruction entries. Such numbers are small
// and dense, so they index a flat vector, which costs no hashing. A number at
// or above the bound, or a negative one (a list read back from text may name
// any register or entry), goes to a hash map instead, so the table never
// takes more memory than the bound and the numbers actually used.

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexor {

template <typename T>
class NumberedTable {
 public:
  // Numbers 0 .. flatBound-1 are held flat; every one reads as `empty`
  // until it is set.
  NumberedTable(std::size_t flatBound, T empty)
      : flat_(flatBound, empty), empty_(std::move(empty)) {}

  // The value of a number, made `empty` on first use.
  T& operator[](int number) {
    const auto index = static_cast<std::size_t>(number);
    if (index < flat_.size()) return flat_[index];
    return spilled_.try_emplace(number, empty_).first->second;
  }

  // The value of a number; `empty` when it was never set.
  const T& get(int number) const {
    const auto index = static_cast<std::size_t>(number);
    if (index < flat_.size()) return flat_[index];
    const auto found = spilled_.find(number);
    return found == spilled_.end() ? empty_ : found->second;
  }

 private:
  std::vector<T> flat_;
  std::unordered_map<int, T> spilled_;
  T empty_;
};

}  // namespace vexor
