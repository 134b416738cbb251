#pragma once
// The positions of the generated waves of a wavetable by the key of their
// call (ReuseKey::of), each key's positions in the order they were added.
// Every generated wave adds one position and every generator call looks up
// its probe keys; a hash map of lists would spend a node, a list and a hash
// of the whole key on each wave. Here the keys lie in one list, each entry
// linked to the next one of its key, and the first entry of each key is
// found through the open-addressing NameIndex.

#include "foundation/NameIndex.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {

class ReuseIndex {
 public:
  static constexpr std::size_t none = NameIndex::none;

  // Adds the position behind the key's earlier ones.
  void add(std::string key, std::size_t position) {
    const NameIndex::Hash hash = NameIndex::hashOf(key);
    const std::size_t first = firstOf(key, hash);
    const std::size_t added = entries.size();
    if (first == none) {
      index.add(hash, added);
      entries.push_back(Entry{std::move(key), position, none, added});
      return;
    }
    // Later entries of a key need not hold it: the chain leads to them.
    entries.push_back(Entry{std::string(), position, none, none});
    entries[entries[first].last].next = added;
    entries[first].last = added;
  }

  // Calls visit(position) for the key's positions in the order they were
  // added, until visit returns false.
  template <class Visit>
  void forEach(std::string_view key, Visit&& visit) const {
    for (std::size_t entry = firstOf(key, NameIndex::hashOf(key)); entry != none;
         entry = entries[entry].next) {
      if (!visit(entries[entry].position)) return;
    }
  }

 private:
  struct Entry {
    std::string key;       // the first entry of a key only
    std::size_t position;  // of the wave
    std::size_t next;      // the key's next entry, or none
    std::size_t last;      // the key's last entry (the first entry of a key only)
  };

  std::size_t firstOf(std::string_view key, NameIndex::Hash hash) const {
    return index.find(hash, [&](std::size_t entry) { return entries[entry].key == key; });
  }

  std::vector<Entry> entries;
  NameIndex index;
};

}  // namespace vexor
