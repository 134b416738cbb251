#pragma once

#include <exception>
#include <string>

namespace vexor {

// Failure of reading a CSV wave file. An empty text reads as the default
// text.
class CsvException : public std::exception {
 public:
  CsvException() = default;
  explicit CsvException(std::string message) : message_(std::move(message)) {}

  const char* what() const noexcept override {
    return message_.empty() ? "CSV Exception" : message_.c_str();
  }

 private:
  std::string message_;
};

}  // namespace vexor
