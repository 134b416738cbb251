#pragma once
// A value per number, for the numbers the compiler counts up from 0 or 1 in
// each compilation: registers and instruction entries. Such numbers are small
// and dense, so they index a flat vector, which costs no hashing. A number at
// or above the bound, or a negative one (a list read back from text may name
// any register or entry), goes to a hash map instead, so the table never
// takes more memory than the bound and the numbers actually used.

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexor {

// Calls visit(number, value) for every number a table holds, in ascending
// order, the values changeable where the table is: both forms over the one
// walk, `visitAll(self, visit)`, that the table gives for either.
template <typename Table>
class NumberedVisits {
 public:
  template <typename Visit>
  void forEach(Visit visit) const {
    Table::visitAll(static_cast<const Table&>(*this), visit);
  }
  template <typename Visit>
  void forEach(Visit visit) {
    Table::visitAll(static_cast<Table&>(*this), visit);
  }
};

template <typename T>
class NumberedTable : public NumberedVisits<NumberedTable<T>> {
 public:
  // Numbers 0 .. flatBound-1 are held flat; every one reads as `empty`
  // until it is set.
  NumberedTable(std::size_t flatBound, T empty) : NumberedTable(flatBound, flatBound, std::move(empty)) {}
  // The same, with room for the first `flatStart` numbers made at once and
  // the rest of the flat part grown as higher numbers are first used.
  NumberedTable(std::size_t flatStart, std::size_t flatBound, T empty)
      : flatBound_(flatBound), empty_(std::move(empty)) {
    flat_.resize(std::min(flatStart, flatBound_), empty_);
  }

  // The value of a number, made `empty` on first use.
  T& operator[](int number) {
    const auto index = static_cast<std::size_t>(number);
    return index < flat_.size() ? flat_[index] : beyondFlat(number);
  }

  // The value of a number; `empty` when it was never set.
  const T& get(int number) const {
    const auto index = static_cast<std::size_t>(number);
    if (index < flat_.size()) return flat_[index];
    const auto found = spilled_.find(number);
    return found == spilled_.end() ? empty_ : found->second;
  }

 private:
  friend class NumberedVisits<NumberedTable>;
  // Every number of the flat part, then every spilled one.
  template <typename Self, typename Visit>
  static void visitAll(Self& self, Visit& visit) {
    for (std::size_t number = 0; number < self.flat_.size(); ++number) {
      visit(static_cast<int>(number), self.flat_[number]);
    }
    std::vector<int> far;
    for (const auto& [number, value] : self.spilled_) far.push_back(number);
    std::sort(far.begin(), far.end());
    for (int number : far) visit(number, self.spilled_.at(number));
  }

  // Kept out of line so that the common lookup above stays small.
  [[gnu::noinline]] T& beyondFlat(int number) {
    const auto index = static_cast<std::size_t>(number);
    if (index < flatBound_) {
      flat_.resize(std::min(std::max(index + 1, 2 * flat_.size()), flatBound_), empty_);
      return flat_[index];
    }
    return spilled_.try_emplace(number, empty_).first->second;
  }

  std::size_t flatBound_;
  T empty_;
  std::vector<T> flat_;
  std::unordered_map<int, T> spilled_;
};

}  // namespace vexor
