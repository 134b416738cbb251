#pragma once
// Splitting of constant registers, the optimiser's fallback when registers
// run short: a read of a constant register far from its load gets a private
// copy of the load (and of the addiu completing it) right in front of it, in
// a fresh register, so the long live range of the constant breaks into short
// ones. Copies go into reserve slots (two pairs of empty entries in front of
// every real entry), so the list never shifts while a split runs.

#include "ir/AsmList.h"

#include <cstddef>
#include <optional>

namespace vexor {

class ConstantSplitter {
 public:
  // Splits every constant register of the list that is never written again
  // after its load. The list is taken with reserve slots in front of each
  // real entry; the slots left unused are dropped again.
  static void splitAll(AsmList& list);
  // Splits constant register `a`, loaded at `load` (and completed by the
  // addiu at `partner`), in a work list whose real entries are each preceded
  // by reserve slots.
  static void split(AsmList& work, AsmRegister a, std::size_t load,
                    std::optional<std::size_t> partner);
};

}  // namespace vexor
