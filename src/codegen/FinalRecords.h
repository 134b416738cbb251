#pragma once
// The instruction records of a compiled program, read where the code
// generator left them: the entries of its final list, placeholders (empty
// records) skipped. Handing the list over whole costs a constant; moving
// each record out into a vector of its own cost a move and a release per
// record, for readers that only walk the records once or twice.

#include "ir/AsmList.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace vexor {

class FinalRecords {
 public:
  // Walks the entries' records, stepping over placeholders.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Assembler;
    using difference_type = std::ptrdiff_t;
    using pointer = const Assembler*;
    using reference = const Assembler&;

    const_iterator() = default;
    const_iterator(const AsmList::Asm* at, const AsmList::Asm* end) : at_(at), end_(end) { skipPlaceholders(); }

    reference operator*() const { return at_->instruction; }
    pointer operator->() const { return &at_->instruction; }
    const_iterator& operator++() {
      ++at_;
      skipPlaceholders();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }

   private:
    void skipPlaceholders() {
      while (at_ != end_ && at_->instruction.command == Assembler::EMPTY) ++at_;
    }

    const AsmList::Asm* at_ = nullptr;
    const AsmList::Asm* end_ = nullptr;
  };

  FinalRecords() = default;
  // The list taken over; `count` is the number of its entries that are no
  // placeholder, `words` the machine words they encode into.
  FinalRecords(AsmList list, std::size_t count, std::uint64_t words = 0)
      : list_(std::move(list)), count_(count), words_(words) {}

  // Every entry, placeholders included, for a reader that walks them itself.
  const std::vector<AsmList::Asm>& entries() const { return list_.entries(); }

  const_iterator begin() const { return {entries().data(), entries().data() + entries().size()}; }
  const_iterator end() const {
    const AsmList::Asm* last = entries().data() + entries().size();
    return {last, last};
  }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The machine words the records encode into, counted without encoding
  // them: the end word included.
  std::uint64_t words() const { return words_; }

  // The records copied into a vector, for a reader that keeps them apart
  // from the compilation (tests, benchmarks of the assembler alone).
  operator std::vector<Assembler>() const {  // NOLINT: converts on purpose
    std::vector<Assembler> records;
    records.reserve(count_);
    for (const Assembler& record : *this) records.push_back(record);
    return records;
  }

 private:
  AsmList list_;
  std::size_t count_ = 0;
  std::uint64_t words_ = 0;
};

}  // namespace vexor
