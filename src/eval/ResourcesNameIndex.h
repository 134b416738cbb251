#pragma once
// Positions of a scope's entries by the hash of their names: open addressing
// in one array, so that a scope with thousands of names is filled, searched
// and freed without an allocation per name. The entries themselves stay in
// the scope's list; the index holds their positions and asks the caller
// whether the entry at a position has the name searched for.

#include <cstddef>
#include <string_view>
#include <vector>

namespace vexor {

class ResourcesNameIndex {
 public:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  static std::size_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

  // The position recorded under `hash` for which `isWanted(position)` holds,
  // or none.
  template <typename IsWanted>
  std::size_t find(std::size_t hash, IsWanted isWanted) const {
    if (slots.empty()) {
      return none;
    }
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots[i];
      if (slot.position == none) {
        return none;
      }
      if (slot.hash == hash && isWanted(slot.position)) {
        return slot.position;
      }
    }
  }

  // Records `position` under `hash`. The caller adds a name once: the first
  // position recorded for a name is the one found.
  void add(std::size_t hash, std::size_t position);

  std::size_t size() const { return count; }
  void clear();

 private:
  struct Slot {
    std::size_t hash = 0;
    std::size_t position = none;
  };

  void place(const Slot& slot);

  // A power of two in length, at most half full: every probe ends at a gap.
  std::vector<Slot> slots;
  std::size_t count = 0;
};

}  // namespace vexor
