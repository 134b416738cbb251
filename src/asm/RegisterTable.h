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
#include <utility>
#include <vector>

namespace vexor::optimize {

template <typename T>
class RegisterTable : public NumberedVisits<RegisterTable<T>> {
 public:
  RegisterTable(std::size_t listSize, T empty)
      : storage_(std::min(static_cast<std::size_t>(std::max(CompileCounters::regNumber, 0)) + 1,
                          flatBound(listSize)),
                 empty),
        countedSize_(storage_.size()),
        counted_(storage_.data()),
        others_(0, flatBound(listSize), empty) {}
  // The array pointer follows the storage it points into: moved, not copied.
  RegisterTable(const RegisterTable&) = delete;
  RegisterTable& operator=(const RegisterTable&) = delete;
  RegisterTable(RegisterTable&&) noexcept = default;
  RegisterTable& operator=(RegisterTable&&) noexcept = default;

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

  // The registers up to the counter, each made once as `empty`, and read
  // as a bare array and its length: a walk's lookup is then one
  // comparison, no vector arithmetic.
  std::vector<T> storage_;
  std::size_t countedSize_;
  T* counted_;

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
