#pragma once
// The optimiser's failure: the core's registers do not suffice. It carries the
// source line of the entry concerned, so the compile pipeline can report it
// there.

#include <exception>
#include <string>
#include <utility>

namespace vexor {

class OptimizeException : public std::exception {
 public:
  explicit OptimizeException(std::string message = {}, int line = -1)
      : message_(std::move(message)), line_(line) {}

  const char* what() const noexcept override {
    return message_.empty() ? "Optimize Exception" : message_.c_str();
  }
  // The source line of the entry concerned; negative when there is none.
  int line() const noexcept { return line_; }

 private:
  std::string message_;
  int line_;
};

}  // namespace vexor
