#pragma once
// The names that lead to the waves of one wavetable, each to the position of
// its wave. Every wave of a compilation is indexed twice (front and back
// table) and looked up by name at every play, load and planning step; a
// library hash map spends a node and a hash of the whole name on each, so
// the names lie in one list, found through the open-addressing NameIndex.
// A name can lead nowhere again (a renamed wave): its entry stays, marked,
// and a name given anew gets a new entry.

#include "foundation/NameIndex.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {

class WaveNameIndex {
 public:
  static constexpr std::size_t none = NameIndex::none;

  // The position the name leads to, or none.
  std::size_t find(std::string_view name) const {
    const std::size_t entry = entryOf(name);
    return entry == none ? none : entries[entry].position;
  }
  bool contains(std::string_view name) const { return find(name) != none; }

  // Records that the name leads to `position`, unless it leads somewhere
  // already; whether it was recorded.
  bool emplace(std::string name, std::size_t position) {
    // Once the index is in use, the name is hashed once for the search and
    // the record both.
    const bool indexed = entries.size() >= scanLimit;
    const NameIndex::Hash hash = indexed ? NameIndex::hashOf(name) : 0;
    if (entryOf(name, hash) != none) return false;
    entries.push_back(Entry{std::move(name), position});
    ++live;
    if (indexed) {
      // Past the limit the index takes over, with every name given so far.
      if (index.size() == 0) {
        for (std::size_t entry = 0; entry + 1 < entries.size(); ++entry) {
          index.add(NameIndex::hashOf(entries[entry].name), entry);
        }
      }
      index.add(hash, entries.size() - 1);
    }
    return true;
  }

  // The name leads nowhere any more (nothing for an unknown name).
  void erase(std::string_view name) {
    const std::size_t entry = entryOf(name);
    if (entry == none) return;
    entries[entry].position = none;
    --live;
  }

  // Room for `names` names without growing.
  void reserve(std::size_t names) {
    entries.reserve(names);
    if (names > scanLimit) index.reserve(names);
  }

  // The names that lead somewhere.
  std::size_t size() const { return live; }

  // The same names lead to the same positions, whatever the order they
  // were given in.
  bool operator==(const WaveNameIndex& other) const {
    if (live != other.live) return false;
    for (const Entry& entry : entries) {
      if (entry.position != none && other.find(entry.name) != entry.position) return false;
    }
    return true;
  }

 private:
  struct Entry {
    std::string name;
    std::size_t position;  // none: the name was erased
  };

  // Most programs name a few waves: up to this many names, comparing each
  // (most differ in length already) is cheaper than hashing the name.
  static constexpr std::size_t scanLimit = 16;

  // The entry through which the name leads somewhere, or none.
  std::size_t entryOf(std::string_view name) const {
    return entryOf(name, entries.size() > scanLimit ? NameIndex::hashOf(name) : 0);
  }
  // The same with the name's hash given, which only the index reads.
  std::size_t entryOf(std::string_view name, NameIndex::Hash hash) const {
    // The names differ mostly in length: that test comes first.
    const auto leadsAs = [&](std::size_t entry) {
      return entries[entry].name == name && entries[entry].position != none;
    };
    if (entries.size() > scanLimit) return index.find(hash, leadsAs);
    // Newest first: a declared wave's own name comes before the wave it is
    // given, and the latter is the one looked up.
    for (std::size_t entry = entries.size(); entry-- > 0;) {
      if (leadsAs(entry)) return entry;
    }
    return none;
  }

  std::vector<Entry> entries;
  NameIndex index;
  std::size_t live = 0;
};

}  // namespace vexor
