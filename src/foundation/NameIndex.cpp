#include "foundation/NameIndex.h"

#include <stdexcept>

namespace vexor {

// Inline: every name is placed once when added and again at each growth.
inline void NameIndex::place(const Slot& slot) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = slot.hash & mask;
  while (slots[i].position != empty) {
    i = (i + 1) & mask;
  }
  slots[i] = slot;
}

void NameIndex::add(Hash hash, std::size_t position) {
  if (position >= empty) {
    throw std::length_error("too many names in one scope");
  }
  if (2 * (count + 1) > slots.size()) {
    growTo(slots.size() < 16 ? 32 : 2 * slots.size());
  }
  place(Slot{hash, static_cast<std::uint32_t>(position)});
  ++count;
}

void NameIndex::reserve(std::size_t names) {
  if (names >= empty) {
    throw std::length_error("too many names in one scope");
  }
  std::size_t wanted = 32;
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
