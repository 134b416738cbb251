#pragma once
// The positions of the generated waves of a wavetable by the key of their
// call (ReuseKey::of), each key's positions in the order they were added.
// Every generated wave adds one position and every generator call looks up
// its probe keys; a hash map of lists would spend a node, a list and a hash
// of the whole key on each wave. Here the entries lie in one list, each
// linked to the next one of its key, and the first entry of each key is
// found through the open-addressing NameIndex.
//
// The keys themselves are not kept, only their hashes: a kept key was one
// more text allocated and freed per wave. Keys that share a hash share a
// chain, so a walk may also give positions of another key; the caller
// compares every wave it is given with its call anyway, and a chain's
// positions still ascend, as positions are added in ascending order.

#include "foundation/NameIndex.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace vexor {

class ReuseIndex {
 public:
  static constexpr std::size_t none = NameIndex::none;

  // Adds the position behind the earlier ones of the key (and of any key
  // of the same hash). Positions are added in ascending order.
  void add(std::string_view key, std::size_t position) {
    const NameIndex::Hash hash = NameIndex::hashOf(key);
    const std::size_t first = firstOf(hash);
    const std::size_t added = entries.size();
    if (first == none) {
      index.add(hash, added);
      entries.push_back(Entry{position, none, added});
      return;
    }
    entries.push_back(Entry{position, none, none});
    entries[entries[first].last].next = added;
    entries[first].last = added;
  }

  // Calls visit(position) for the key's positions in the order they were
  // added, until visit returns false. Positions of a key of the same hash
  // come in the same walk, in order among them.
  template <class Visit>
  void forEach(std::string_view key, Visit&& visit) const {
    for (std::size_t entry = firstOf(NameIndex::hashOf(key)); entry != none;
         entry = entries[entry].next) {
      if (!visit(entries[entry].position)) return;
    }
  }

 private:
  struct Entry {
    std::size_t position;  // of the wave
    std::size_t next;      // the hash's next entry, or none
    std::size_t last;      // the hash's last entry (the first entry of a hash only)
  };

  // A hash is recorded once, at its first entry.
  std::size_t firstOf(NameIndex::Hash hash) const {
    return index.find(hash, [](std::size_t) { return true; });
  }

  std::vector<Entry> entries;
  NameIndex index;
};

}  // namespace vexor
