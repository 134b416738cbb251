#pragma once
// The failure of reading an ELF image: "ELF Exception", followed by ": " and
// the text when one is given.

#include <exception>
#include <string>

namespace vexor {

class ElfException : public std::exception {
 public:
  explicit ElfException(const std::string& text = "")
      : message_(text.empty() ? "ELF Exception" : "ELF Exception: " + text) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace vexor
