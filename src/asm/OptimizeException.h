#pragma once
// The optimiser's failure: the core's registers do not suffice. It carries the
// source line of the entry concerned, so the compile pipeline can report it
// there.

#include "foundation/ComponentException.h"

namespace vexor {

class OptimizeException : public ComponentException {
 public:
  explicit OptimizeException(std::string message = {}, int line = -1) noexcept
      : ComponentException(std::move(message), "Optimize Exception"), line_(line) {}

  // The source line of the entry concerned; negative when there is none.
  int line() const noexcept { return line_; }

 private:
  int line_;
};

}  // namespace vexor
