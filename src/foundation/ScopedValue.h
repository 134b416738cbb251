#pragma once
// Gives a variable a value for as long as the object lives and then puts back
// the value it found, also when an exception leaves: the flags, lines and
// counts that a nested evaluation changes must be the outer one's again
// afterwards.

#include <utility>

namespace vexor {

template <typename T>
class ScopedValue {
 public:
  ScopedValue(T& target, T value) : target(target), former(std::exchange(target, std::move(value))) {}
  ~ScopedValue() { target = std::move(former); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& target;
  T former;
};

}  // namespace vexor
