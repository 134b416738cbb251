#pragma once
// A value per register number, for the optimiser passes and the constant
// splitting. Registers are numbered densely from 1, so a flat vector holds
// them, grown to the highest number met; but never far beyond what a list
// of the given length could use, so that a stray large number read from
// text costs a hash entry, not memory. The compilation's register counter
// is above every register of a generated list, so the vector starts at that
// size instead of growing step by step.

#include "ir/CompileCounters.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexor::optimize {

template <typename T>
class RegisterTable {
 public:
  RegisterTable(std::size_t listSize, T empty)
      : flatLimit_(4 * listSize + 1024), empty_(std::move(empty)) {
    const auto counted = static_cast<std::size_t>(std::max(CompileCounters::regNumber, 0));
    flat_.resize(std::min(counted + 1, flatLimit_), empty_);
  }

  // The value of a register, made `empty` on first use.
  T& operator[](int reg) {
    const auto index = static_cast<std::size_t>(reg);
    return index < flat_.size() ? flat_[index] : beyondFlat(reg);
  }

  // The value of a register; `empty` when it was never set.
  const T& get(int reg) const {
    const auto index = static_cast<std::size_t>(reg);
    if (index < flat_.size()) return flat_[index];
    const auto found = spilled_.find(reg);
    return found == spilled_.end() ? empty_ : found->second;
  }

  // Calls visit(reg, value) for every register of the flat part and every
  // spilled one, in ascending order; the values may be changed.
  template <typename Visit>
  void forEach(Visit visit) const {
    visitAll(*this, visit);
  }
  template <typename Visit>
  void forEach(Visit visit) {
    visitAll(*this, visit);
  }

 private:
  template <typename Self, typename Visit>
  static void visitAll(Self& self, Visit& visit) {
    for (std::size_t reg = 0; reg < self.flat_.size(); ++reg) {
      visit(static_cast<int>(reg), self.flat_[reg]);
    }
    std::vector<int> far;
    for (const auto& [reg, value] : self.spilled_) far.push_back(reg);
    std::sort(far.begin(), far.end());
    for (int reg : far) visit(reg, self.spilled_.at(reg));
  }

  // Kept out of line so that the common lookup above stays small.
  [[gnu::noinline]] T& beyondFlat(int reg) {
    const auto index = static_cast<std::size_t>(reg);
    if (index < flatLimit_) {
      flat_.resize(std::min(std::max(index + 1, 2 * flat_.size()), flatLimit_), empty_);
      return flat_[index];
    }
    return spilled_.try_emplace(reg, empty_).first->second;
  }

  std::size_t flatLimit_;
  T empty_;
  std::vector<T> flat_;
  std::unordered_map<int, T> spilled_;
};

}  // namespace vexor::optimize
