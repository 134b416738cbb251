#pragma once
// The code generator's exception: it stops a compilation, carrying one text.

#include <exception>
#include <string>

namespace vexor {

class CompilerException : public std::exception {
 public:
  explicit CompilerException(std::string message = {}) : message_(std::move(message)) {}
  const char* what() const noexcept override {
    return message_.empty() ? "Compiler Exception" : message_.c_str();
  }

 private:
  std::string message_;
};

}  // namespace vexor
