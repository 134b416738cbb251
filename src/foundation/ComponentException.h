#pragma once
// The exceptions of the compiler's components (wavetable, CSV parser,
// optimiser, ...): each carries a message and reads as its component's default
// text when the message is empty. Unlike vexor::Exception they carry no
// result code.

#include <exception>
#include <string>
#include <utility>

namespace vexor {

class ComponentException : public std::exception {
 public:
  const char* what() const noexcept override { return message_.empty() ? defaultText_ : message_.c_str(); }

 protected:
  ComponentException(std::string message, const char* defaultText) noexcept
      : message_(std::move(message)), defaultText_(defaultText) {}

 private:
  std::string message_;
  const char* defaultText_;
};

}  // namespace vexor

// Declares a component exception class `Name` whose empty message reads as
// `defaultText`.
#define VX_COMPONENT_EXCEPTION(Name, defaultText)                                          \
  class Name : public ::vexor::ComponentException {                                        \
   public:                                                                                 \
    Name() noexcept : ComponentException({}, defaultText) {}                               \
    explicit Name(std::string message) noexcept : ComponentException(std::move(message), defaultText) {} \
  }
