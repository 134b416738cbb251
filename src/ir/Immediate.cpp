#include "ir/Immediate.h"

#include <charconv>
#include <ostream>

namespace vexor {
namespace {

const std::string kNoText;

template <typename Number>
void appendNumber(std::string& text, Number number) {
  char digits[16];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
  text.append(digits, end);
}

}  // namespace

const std::string& Immediate::noText() noexcept { return kNoText; }

void appendTo(std::string& text, const Immediate& immediate) {
  switch (immediate.index()) {
    case Immediate::Address: appendNumber(text, static_cast<unsigned int>(int(immediate))); break;
    case Immediate::Integer: appendNumber(text, int(immediate)); break;
    default: text += immediate.label(); break;
  }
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
