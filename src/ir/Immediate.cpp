/*
 * Renders an immediate as text: writeText fills room sized by textWidthBound, and appendTo grows a
 * string to that bound and then trims it to what was written. toString and operator<< both build
 * on appendTo.
 */
#include "ir/Immediate.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <ostream>

namespace vexor {

// The widest number is a 32-bit one with its sign.
static_assert(kWidestImmediateNumber >= std::numeric_limits<int>::digits10 + 2);

char* writeText(char* out, const Immediate& immediate) noexcept {
  switch (immediate.index()) {
    case Immediate::Address:
      // An address goes back through unsigned, so the value 4294967295 prints as that number
      // rather than as -1.
      return std::to_chars(out, out + kWidestImmediateNumber, static_cast<unsigned int>(int(immediate)))
          .ptr;
    case Immediate::Integer: return std::to_chars(out, out + kWidestImmediateNumber, int(immediate)).ptr;
    default: {
      const std::string_view label = immediate.label();
      return std::copy(label.begin(), label.end(), out);
    }
  }
}

void appendTo(std::string& text, const Immediate& immediate) {
  const std::size_t start = text.size();
  text.resize(start + textWidthBound(immediate));
  // Shrinks the string back to the real end; a label's bound is exact, while a number's bound is
  // 11 characters.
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
