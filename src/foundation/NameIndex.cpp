/*
 * Holds the index's rarely run paths: sizing, growth that re-places every filled slot, and
 * clearing.
 */
#include "foundation/NameIndex.h"

#include <stdexcept>

namespace vexor {

void NameIndex::refuseTooMany() { throw std::length_error("too many names in one scope"); }

void NameIndex::reserve(std::size_t names) {
  if (names >= empty) {
    refuseTooMany();
  }
  std::size_t wanted = 32;
  // For 20 names, wanted goes from 32 to 64, at least twice the names.
  while (wanted < 2 * names) {
    wanted *= 2;
  }
  if (wanted > slots.size()) {
    growTo(wanted);
  }
}

void NameIndex::growTo(std::size_t slotCount) {
  std::vector<Slot> former(slotCount);
  former.swap(slots);
  for (const Slot& slot : former) {
    if (slot.position != empty) {
      place(slot);
    }
  }
}

void NameIndex::clear() {
  slots.clear();
  count = 0;
}

}  // namespace vexor
