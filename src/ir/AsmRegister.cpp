/*
 * Writes a register as its plain number, so an absent register prints negative.
 */
#include "ir/AsmRegister.h"

namespace vexor {

std::ostream& operator<<(std::ostream& out, const AsmRegister& reg) {
  return out << static_cast<int>(reg);
}

}  // namespace vexor
