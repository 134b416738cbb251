#pragma once
// The immediates a record writes in front of its registers. Only a few
// commands have any (wvfs's dummy flag, values of a line without registers),
// so the list lives on the heap and the record holds one pointer, null while
// the list is empty: every record is smaller by a list held in place, and
// copying or moving one without them costs that pointer.

#include "ir/ImmediateList.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace vexor {

class OutOfLineImmediates {
 public:
  using value_type = Immediate;
  using iterator = Immediate*;
  using const_iterator = const Immediate*;

  OutOfLineImmediates() noexcept = default;
  OutOfLineImmediates(std::initializer_list<Immediate> items) { assign(items); }
  OutOfLineImmediates(const std::vector<Immediate>& items) { assign(items); }  // NOLINT: converts on purpose
  OutOfLineImmediates(const OutOfLineImmediates& other) { assign(other); }
  OutOfLineImmediates(OutOfLineImmediates&&) noexcept = default;
  OutOfLineImmediates& operator=(const OutOfLineImmediates& other) {
    if (this != &other) {
      OutOfLineImmediates copy(other);
      list_ = std::move(copy.list_);
    }
    return *this;
  }
  OutOfLineImmediates& operator=(OutOfLineImmediates&&) noexcept = default;
  ~OutOfLineImmediates() = default;

  std::size_t size() const noexcept { return list_ ? list_->size() : 0; }
  bool empty() const noexcept { return size() == 0; }
  iterator begin() noexcept { return list_ ? list_->begin() : nullptr; }
  iterator end() noexcept { return list_ ? list_->end() : nullptr; }
  const_iterator begin() const noexcept { return list_ ? list_->begin() : nullptr; }
  const_iterator end() const noexcept { return list_ ? list_->end() : nullptr; }
  const Immediate& operator[](std::size_t i) const noexcept { return (*list_)[i]; }

  void push_back(Immediate item) {
    if (!list_) list_ = std::make_unique<ImmediateList>();
    list_->push_back(std::move(item));
  }

  friend bool operator==(const OutOfLineImmediates& a, const OutOfLineImmediates& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // An empty range takes no room.
  template <typename Range>
  void assign(const Range& items) {
    if (std::begin(items) != std::end(items)) {
      list_ = std::make_unique<ImmediateList>();
      for (const Immediate& item : items) list_->push_back(item);
    }
  }

  std::unique_ptr<ImmediateList> list_;
};

}  // namespace vexor
