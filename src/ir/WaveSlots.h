#pragma once
// The wave names of a program-flow node, one slot per device of the group
// (empty where a device plays nothing). A group has at most four devices, so
// the slots are held in the node itself: a node is made for nearly every
// statement, and a heap block for its slots would cost an allocation and a
// release each time. A list read back from text may give a node any number
// of slots; beyond four they go to the heap.

#include "foundation/Exception.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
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

  WaveSlots() noexcept {}
  // `count` empty slots.
  explicit WaveSlots(std::size_t count) {
    if (count > kInline) {
      heap_.resize(count);
    } else {
      for (std::size_t i = 0; i < count; ++i) std::construct_at(&inline_.slots[i]);
    }
    size_ = count;
  }
  WaveSlots(std::initializer_list<value_type> names) { construct(names.begin(), names.end()); }
  WaveSlots(const std::vector<value_type>& names) { construct(names.begin(), names.end()); }  // NOLINT: slots are a list of names
  WaveSlots(std::vector<value_type>&& names) {  // NOLINT: slots are a list of names
    if (names.size() > kInline) {
      heap_ = std::move(names);
      size_ = heap_.size();
    } else {
      construct(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
    }
  }
  WaveSlots(const WaveSlots& other) { construct(other.begin(), other.end()); }
  // The moved-from slots keep their number: inline ones stay alive, moved
  // from; heap ones go along, leaving no slot behind.
  WaveSlots(WaveSlots&& other) noexcept { takeFrom(other); }
  WaveSlots& operator=(const WaveSlots& other) {
    if (this != &other) {
      clear();
      construct(other.begin(), other.end());
    }
    return *this;
  }
  WaveSlots& operator=(WaveSlots&& other) noexcept {
    if (this != &other) {
      clear();
      takeFrom(other);
    }
    return *this;
  }
  ~WaveSlots() { destroyInline(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  iterator begin() { return size_ > kInline ? heap_.data() : inline_.slots; }
  iterator end() { return begin() + size_; }
  const_iterator begin() const { return size_ > kInline ? heap_.data() : inline_.slots; }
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
  // Fills slots of a set that holds none.
  template <typename It>
  void construct(It first, It last) {
    const auto count = static_cast<std::size_t>(std::distance(first, last));
    if (count > kInline) {
      heap_.assign(first, last);
    } else {
      std::uninitialized_copy(first, last, inline_.slots);
    }
    size_ = count;
  }

  // Takes the slots of `other` into a set that holds none.
  void takeFrom(WaveSlots& other) noexcept {
    if (other.size_ > kInline) {
      heap_ = std::move(other.heap_);
      size_ = other.size_;
      other.size_ = 0;
    } else {
      std::uninitialized_move_n(other.inline_.slots, other.size_, inline_.slots);
      size_ = other.size_;
    }
  }

  void destroyInline() noexcept {
    if (size_ <= kInline) std::destroy_n(inline_.slots, size_);
  }

  void clear() noexcept {
    destroyInline();
    heap_.clear();
    size_ = 0;
  }

  // The text a vector's at() gives, which a refused slot has always shown.
  void checkIndex(std::size_t i) const {
    if (i >= size_) {
      VX_THROW(std::out_of_range("vector::_M_range_check: __n (which is " + std::to_string(i) +
                                 ") >= this->size() (which is " + std::to_string(size_) + ")"));
    }
  }

  // Only the first `size_` slots are alive, and only while they fit: a node
  // is made with the slots it needs and releases no others.
  union InlineSlots {
    InlineSlots() noexcept {}
    ~InlineSlots() {}
    value_type slots[kInline];
  };

  InlineSlots inline_;
  std::vector<value_type> heap_;
  std::size_t size_ = 0;
};

}  // namespace vexor
