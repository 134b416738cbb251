#include "ir/Immediate.h"

#include <ostream>

namespace vexor {

Immediate::operator int() const noexcept {
  return kind_ == Label ? -1 : static_cast<int>(number_);
}

std::string toString(const Immediate& immediate) {
  switch (immediate.index()) {
    case Immediate::Address: return std::to_string(static_cast<unsigned int>(int(immediate)));
    case Immediate::Integer: return std::to_string(int(immediate));
    default: return immediate.label();
  }
}

std::ostream& operator<<(std::ostream& out, const Immediate& immediate) {
  return out << toString(immediate);
}

}  // namespace vexor
