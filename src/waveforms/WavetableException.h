#pragma once

#include <exception>
#include <string>

namespace vexor {

// Failure of the wavetables and of the waveform records they hold. An empty
// text reads as the default text.
class WavetableException : public std::exception {
 public:
  WavetableException() = default;
  explicit WavetableException(std::string message) : message_(std::move(message)) {}

  const char* what() const noexcept override {
    return message_.empty() ? "Wavetable Exception" : message_.c_str();
  }

 private:
  std::string message_;
};

}  // namespace vexor
