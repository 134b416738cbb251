/*
 * Converts an immediate to the int an instruction reads, looks up its label name, and renders it
 * as text, each by switching on which variant alternative is held.
 */
#include "asm/Immediate.h"

#include <ostream>

namespace vexor {

Immediate::operator int() const noexcept {
  switch (value_.index()) {
    case 0: return static_cast<int>(std::get<0>(value_).value());
    case 1: return std::get<1>(value_);
    default: return -1;
  }
}

const std::string& Immediate::label() const noexcept {
  // A function-local static, so the reference returned for a non-label operand stays valid after
  // the call.
  static const std::string none;
  const auto* name = std::get_if<std::string>(&value_);
  return name ? *name : none;
}

std::string toString(const Immediate& immediate) {
  switch (immediate.index()) {
    case 0: return std::to_string(std::get<0>(immediate.value()).value());
    case 1: return std::to_string(std::get<1>(immediate.value()));
    default: return std::get<2>(immediate.value());
  }
}

std::ostream& operator<<(std::ostream& out, const Immediate& immediate) {
  return out << toString(immediate);
}

}  // namespace vexor
