#include "ir/Immediate.h"

#include <algorithm>
#include <charconv>
#include <ostream>

namespace vexor {
namespace {

// A sign and the ten digits of a 32-bit number.
constexpr std::size_t kWidestNumber = 11;

}  // namespace

std::size_t textWidthBound(const Immediate& immediate) noexcept {
  return immediate.isLabel() ? immediate.label().size() : kWidestNumber;
}

char* writeText(char* out, const Immediate& immediate) noexcept {
  switch (immediate.index()) {
    case Immediate::Address:
      return std::to_chars(out, out + kWidestNumber, static_cast<unsigned int>(int(immediate))).ptr;
    case Immediate::Integer: return std::to_chars(out, out + kWidestNumber, int(immediate)).ptr;
    default: {
      const std::string& label = immediate.label();
      return std::copy(label.begin(), label.end(), out);
    }
  }
}

void appendTo(std::string& text, const Immediate& immediate) {
  const std::size_t start = text.size();
  text.resize(start + textWidthBound(immediate));
  text.resize(static_cast<std::size_t>(writeText(text.data() + start, immediate) - text.data()));
}

std::string toString(const Immediate& immediate) {
  std::string text;
  appendTo(text, immediate);
  return text;
}

std::ostream& operator<<(std::ostream& out, const Immediate& immediate) {
  return out << toString(immediate);
}

}  // namespace vexor
