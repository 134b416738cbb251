#pragma once
// The wave names of a program-flow node, one slot per device of the group
// (empty where a device plays nothing). A group has at most four devices, so
// the slots are held in the node itself: a node is made for nearly every
// statement, and a heap block for its slots would cost an allocation and a
// release each time. A list read back from text may give a node any number
// of slots; beyond four they go to the heap.

#include "foundation/Exception.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexor {

class WaveSlots {
 public:
  using value_type = std::optional<std::string>;
  using iterator = value_type*;
  using const_iterator = const value_type*;
  using size_type = std::size_t;

  static constexpr std::size_t kInline = 4;

  WaveSlots() = default;
  // `count` empty slots.
  explicit WaveSlots(std::size_t count) : size_(count) {
    if (count > kInline) heap_.resize(count);
  }
  WaveSlots(std::initializer_list<value_type> names) { assign(names.begin(), names.end()); }
  WaveSlots(const std::vector<value_type>& names) { assign(names.begin(), names.end()); }  // NOLINT: slots are a list of names
  WaveSlots(std::vector<value_type>&& names) {  // NOLINT: slots are a list of names
    if (names.size() > kInline) {
      size_ = names.size();
      heap_ = std::move(names);
    } else {
      assign(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
    }
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  iterator begin() { return size_ > kInline ? heap_.data() : inline_.data(); }
  iterator end() { return begin() + size_; }
  const_iterator begin() const { return size_ > kInline ? heap_.data() : inline_.data(); }
  const_iterator end() const { return begin() + size_; }

  value_type& operator[](std::size_t i) { return begin()[i]; }
  const value_type& operator[](std::size_t i) const { return begin()[i]; }
  value_type& at(std::size_t i) {
    checkIndex(i);
    return begin()[i];
  }
  const value_type& at(std::size_t i) const {
    checkIndex(i);
    return begin()[i];
  }

  bool operator==(const WaveSlots& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
  }
  bool operator==(const std::vector<value_type>& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
  }

 private:
  template <typename It>
  void assign(It first, It last) {
    size_ = static_cast<std::size_t>(std::distance(first, last));
    if (size_ > kInline) {
      heap_.assign(first, last);
    } else {
      std::copy(first, last, inline_.begin());
      std::fill(inline_.begin() + static_cast<std::ptrdiff_t>(size_), inline_.end(), std::nullopt);
      heap_.clear();
    }
  }

  // The text a vector's at() gives, which a refused slot has always shown.
  void checkIndex(std::size_t i) const {
    if (i >= size_) {
      VX_THROW(std::out_of_range("vector::_M_range_check: __n (which is " + std::to_string(i) +
                                 ") >= this->size() (which is " + std::to_string(size_) + ")"));
    }
  }

  std::array<value_type, kInline> inline_;
  std::vector<value_type> heap_;
  std::size_t size_ = 0;
};

}  // namespace vexor
