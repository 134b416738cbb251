#pragma once
// Positions of named entries by the hash of their names: open addressing in
// one array, so that thousands of names (a scope's variables, a program's
// labels) are filled, searched and freed without an allocation per name. The
// entries themselves stay in the caller's list; the index holds their
// positions and asks the caller whether the entry at a position has the name
// searched for.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace vexor {

class NameIndex {
 public:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  using Hash = std::uint32_t;

  // Names are a few characters long and generated ones differ only in
  // their last characters: a name is read a word at a time rather than byte
  // by byte, and the last product is mixed once more, so that every byte
  // reaches the low bits the slots are chosen by.
  static Hash hashOf(std::string_view name) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    const char* bytes = name.data();
    std::size_t left = name.size();
    std::uint64_t hash = left * kMultiplier;
    for (; left >= 8; left -= 8, bytes += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes, 8);
      hash = (hash ^ word) * kMultiplier;
    }
    std::uint64_t rest = 0;
    if (left >= 4) {  // the first and the last four bytes, overlapping
      std::uint32_t first;
      std::uint32_t last;
      std::memcpy(&first, bytes, 4);
      std::memcpy(&last, bytes + left - 4, 4);
      rest = first | std::uint64_t{last} << 32;
    } else if (left > 0) {
      const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(bytes[i])}; };
      rest = byte(0) | byte(left / 2) << 8 | byte(left - 1) << 16;
    }
    hash = (hash ^ rest) * kMultiplier;
    hash = (hash ^ hash >> 32) * kMultiplier;
    return static_cast<Hash>(hash ^ (hash >> 32));
  }

  // The position recorded under `hash` for which `isWanted(position)` holds,
  // or none.
  template <typename IsWanted>
  std::size_t find(Hash hash, IsWanted isWanted) const {
    if (slots.empty()) {
      return none;
    }
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots[i];
      if (slot.position == empty) {
        return none;
      }
      if (slot.hash == hash && isWanted(slot.position)) {
        return slot.position;
      }
    }
  }

  // Records `position` under `hash`. The caller adds a name once: the first
  // position recorded for a name is the one found. Positions go up to 2^32 - 2
  // (std::length_error beyond). Inline: thousands of labels and names are
  // added per compilation, and a call costs as much as the placing.
  void add(Hash hash, std::size_t position) {
    if (position >= empty) {
      refuseTooMany();
    }
    if (2 * (count + 1) > slots.size()) {
      growTo(slots.size() < 16 ? 32 : 2 * slots.size());
    }
    place(Slot{hash, static_cast<std::uint32_t>(position)});
    ++count;
  }

  // Room for `names` names in all without growing: an index whose names
  // are counted beforehand is sized once, not re-placed at every doubling.
  void reserve(std::size_t names);

  std::size_t size() const { return count; }
  void clear();

 private:
  // 32-bit positions keep the table small.
  static constexpr std::uint32_t empty = UINT32_MAX;
  struct Slot {
    Hash hash = 0;
    std::uint32_t position = empty;
  };

  // Inline: every name is placed once when added and again at each growth.
  void place(const Slot& slot) {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = slot.hash & mask;
    while (slots[i].position != empty) {
      i = (i + 1) & mask;
    }
    slots[i] = slot;
  }
  void growTo(std::size_t slotCount);
  [[noreturn]] static void refuseTooMany();

  // A power of two in length, at most half full: every probe ends at a gap.
  std::vector<Slot> slots;
  std::size_t count = 0;
};

}  // namespace vexor
