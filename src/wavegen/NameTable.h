#pragma once
// A fixed table from names to entries, built once and read at every call.
// The waveform registry and the built-in table above it look a call's name
// up each time the call is evaluated; a library hash map spends more on
// hashing and walking its buckets than a simple built-in spends on its own
// work. The entries sit in one list, found through the open-addressing
// NameIndex.
//
// The names are views: they must outlive the table (string literals do).

#include "foundation/NameIndex.h"

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace vexor {

template <class T>
class NameTable {
 public:
  using Entry = std::pair<std::string_view, T>;

  // A name given twice keeps its first entry.
  NameTable(std::initializer_list<Entry> entries) {
    this->entries.reserve(entries.size());
    for (const Entry& entry : entries) {
      const NameIndex::Hash hash = NameIndex::hashOf(entry.first);
      if (positionOf(entry.first, hash) != NameIndex::none) continue;
      index.add(hash, this->entries.size());
      this->entries.push_back(entry);
    }
  }

  // The name's entry; null for a name not in the table.
  const T* find(std::string_view name) const {
    const std::size_t position = positionOf(name, NameIndex::hashOf(name));
    return position == NameIndex::none ? nullptr : &entries[position].second;
  }

  std::size_t size() const { return entries.size(); }

 private:
  std::size_t positionOf(std::string_view name, NameIndex::Hash hash) const {
    return index.find(hash, [&](std::size_t position) { return entries[position].first == name; });
  }

  std::vector<Entry> entries;
  NameIndex index;
};

}  // namespace vexor
