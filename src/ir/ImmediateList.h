#pragma once
// The immediates of one instruction record. A record the code generator
// builds has at most one leading immediate and one immediate behind the
// registers, so one element is held in place and only a longer list (a line
// of assembly text with more values) takes memory of its own: copying and
// moving records then allocates nothing.

#include "ir/Immediate.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vexor {

class ImmediateList {
 public:
  using value_type = Immediate;
  using size_type = std::size_t;
  using iterator = Immediate*;
  using const_iterator = const Immediate*;
  using reference = Immediate&;
  using const_reference = const Immediate&;

  ImmediateList() noexcept {}
  ImmediateList(std::initializer_list<Immediate> items) { append(items.begin(), items.end()); }
  // A vector's elements, so that code holding a vector can hand it over.
  ImmediateList(const std::vector<Immediate>& items) {  // NOLINT: converts on purpose
    append(items.begin(), items.end());
  }
  ImmediateList(const ImmediateList& other) { append(other.begin(), other.end()); }
  ImmediateList(ImmediateList&& other) noexcept { take(other); }
  ImmediateList& operator=(const ImmediateList& other) {
    if (this != &other) {
      ImmediateList copy(other);
      clear();
      release();
      take(copy);
    }
    return *this;
  }
  ImmediateList& operator=(ImmediateList&& other) noexcept {
    if (this != &other) {
      clear();
      release();
      take(other);
    }
    return *this;
  }
  ~ImmediateList() {
    // Nearly every list holds its one element or none in place: nothing to
    // free but that element's own text, and no room to give back.
    if (!onHeap()) {
      if (size_ != 0) inlineSlot()->~Immediate();
      return;
    }
    clear();
    release();
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  Immediate* data() noexcept { return onHeap() ? heap_ : inlineSlot(); }
  const Immediate* data() const noexcept { return onHeap() ? heap_ : inlineSlot(); }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size_; }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size_; }
  Immediate& operator[](std::size_t i) noexcept { return data()[i]; }
  const Immediate& operator[](std::size_t i) const noexcept { return data()[i]; }
  const Immediate& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("ImmediateList::at");
    return data()[i];
  }
  Immediate& front() noexcept { return data()[0]; }
  const Immediate& front() const noexcept { return data()[0]; }
  Immediate& back() noexcept { return data()[size_ - 1]; }
  const Immediate& back() const noexcept { return data()[size_ - 1]; }

  void push_back(const Immediate& item) { emplace_back(item); }
  void push_back(Immediate&& item) { emplace_back(std::move(item)); }
  template <typename... Args>
  Immediate& emplace_back(Args&&... args) {
    if (size_ == capacity_) {
      // The arguments may name an element of this list: make the new one
      // before the elements move.
      Immediate item(std::forward<Args>(args)...);
      grow(std::size_t{capacity_} * 2);
      return *new (data() + size_++) Immediate(std::move(item));
    }
    return *new (data() + size_++) Immediate(std::forward<Args>(args)...);
  }
  void clear() noexcept {
    std::destroy_n(data(), size_);
    size_ = 0;
  }

  friend bool operator==(const ImmediateList& a, const ImmediateList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const ImmediateList& a, const std::vector<Immediate>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr std::uint32_t kInline = 1;

  bool onHeap() const noexcept { return capacity_ > kInline; }
  Immediate* inlineSlot() noexcept { return reinterpret_cast<Immediate*>(inline_); }
  const Immediate* inlineSlot() const noexcept { return reinterpret_cast<const Immediate*>(inline_); }

  template <typename It>
  void append(It first, It last) {
    const auto count = static_cast<std::size_t>(std::distance(first, last));
    if (count > capacity_) grow(count);
    for (; first != last; ++first) emplace_back(*first);
  }

  // Moves the elements into room for `capacity` of them on the heap.
  void grow(std::size_t capacity) {
    std::allocator<Immediate> allocator;
    Immediate* room = allocator.allocate(capacity);
    std::uninitialized_move_n(data(), size_, room);
    std::destroy_n(data(), size_);
    release();
    heap_ = room;
    capacity_ = static_cast<std::uint32_t>(capacity);
  }
  // Frees heap room; the elements must be destroyed already.
  void release() noexcept {
    if (onHeap()) std::allocator<Immediate>().deallocate(heap_, capacity_);
    capacity_ = kInline;
  }
  // Takes the other list's elements, leaving it empty; this one holds none.
  // An immediate is a number and a pointer to its label text, which stay
  // valid at any address: the elements (or the pointer to their heap room)
  // are handed over as plain bytes, and the other list forgets them without
  // destroying them. A record moves several times on its way to the
  // encoder, and this keeps each move free of branches.
  void take(ImmediateList& other) noexcept {
    size_ = other.size_;
    capacity_ = other.capacity_;
    std::memcpy(static_cast<void*>(inline_), static_cast<const void*>(other.inline_), sizeof inline_);
    other.size_ = 0;
    other.capacity_ = kInline;
  }

  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInline;
  // Zeroed at first, so that handing the bytes over never reads unset ones.
  union {
    alignas(Immediate) unsigned char inline_[sizeof(Immediate) * kInline] = {};
    Immediate* heap_;
  };
};

}  // namespace vexor
