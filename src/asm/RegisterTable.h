#pragma once
// A value per register number, for the optimiser passes and the constant
// splitting. Registers are numbered densely from 1, and the compilation's
// register counter is above every register of a generated list: the numbers
// up to it are held in one flat array made at once, which the register walks
// index with a single comparison. Any other number (a list read back from
// text may name any register) goes to a numbered table beside it. Both are
// flat only up to a bound that a list of the given length could use, so that
// a stray large number costs a hash entry, not memory.

#include "ir/CompileCounters.h"
#include "ir/NumberedTable.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace vexor::optimize {

template <typename T>
class RegisterTable : public NumberedVisits<RegisterTable<T>> {
 public:
  RegisterTable(std::size_t listSize, T empty)
      : countedSize_(std::min(static_cast<std::size_t>(std::max(CompileCounters::regNumber, 0)) + 1,
                              flatBound(listSize))),
        counted_(new T[countedSize_]),
        others_(0, flatBound(listSize), empty) {
    std::fill(counted_.get(), counted_.get() + countedSize_, empty);
  }

  // The value of a register, made `empty` on first use.
  T& operator[](int number) {
    const auto index = static_cast<std::size_t>(number);
    return index < countedSize_ ? counted_[index] : others_[number];
  }

  // The value of a register; `empty` when it was never set.
  const T& get(int number) const {
    const auto index = static_cast<std::size_t>(number);
    return index < countedSize_ ? counted_[index] : others_.get(number);
  }

 private:
  friend class NumberedVisits<RegisterTable>;
  static std::size_t flatBound(std::size_t listSize) { return 4 * listSize + 1024; }

  // The registers up to the counter, as a bare array and its length: a
  // walk's lookup is then one comparison, no vector arithmetic.
  std::size_t countedSize_;
  std::unique_ptr<T[]> counted_;

  // Every number up to the counter, then every other one used.
  template <typename Self, typename Visit>
  static void visitAll(Self& self, Visit& visit) {
    for (std::size_t number = 0; number < self.countedSize_; ++number) {
      visit(static_cast<int>(number), self.counted_[number]);
    }
    self.others_.forEach([&self, &visit](int number, auto& value) {
      if (static_cast<std::size_t>(number) >= self.countedSize_) visit(number, value);
    });
  }

  NumberedTable<T> others_;
};

}  // namespace vexor::optimize
