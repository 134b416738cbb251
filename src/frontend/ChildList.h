#pragma once
// The children of a syntax-tree node. Every node but a list has at most four
// children, so that many live inside the node itself: a parse makes one child
// list per inner node, and a heap block for each was a large part of its
// cost. Lists that grow past four move to the heap.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace vexor {

struct Expression;

class ChildList {
 public:
  using value_type = std::shared_ptr<Expression>;
  using iterator = value_type*;
  using const_iterator = const value_type*;
  // Room inside for the children of an operator (two), an if-else or a ?:
  // (three), and a loop, a function or the arguments of a wave call such as
  // gauss(length, amplitude, position, width) (four): a list that outgrows
  // it costs a heap block, and a call of four arguments is common.
  static constexpr std::size_t kInlineCapacity = 4;

  ChildList() noexcept = default;
  ChildList(std::initializer_list<value_type> children) {
    reserve(children.size());
    for (const value_type& child : children) push_back(child);
  }
  ChildList(const ChildList& other) {
    reserve(other.size_);
    for (const value_type& child : other) push_back(child);
  }
  ChildList(ChildList&& other) noexcept { takeFrom(other); }
  ChildList& operator=(const ChildList& other) {
    if (this != &other) {
      ChildList copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  ChildList& operator=(ChildList&& other) noexcept {
    if (this != &other) {
      release();
      takeFrom(other);
    }
    return *this;
  }
  ~ChildList() { release(); }

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }
  value_type* data() noexcept { return onHeap() ? heap_ : inlineData(); }
  const value_type* data() const noexcept { return onHeap() ? heap_ : inlineData(); }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size_; }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size_; }
  value_type& operator[](std::size_t index) noexcept { return data()[index]; }
  const value_type& operator[](std::size_t index) const noexcept { return data()[index]; }
  const value_type& at(std::size_t index) const {
    if (index >= size_) throw std::out_of_range("ChildList::at");
    return data()[index];
  }
  value_type& back() noexcept { return data()[size_ - 1]; }
  // Whether the children moved to a heap block of their own.
  bool onHeap() const noexcept { return capacity_ > kInlineCapacity; }

  void push_back(value_type child) {
    growIfFull();
    new (data() + size_) value_type(std::move(child));
    ++size_;
  }
  // An empty child.
  void emplace_back() { push_back(nullptr); }
  // Appends an entry that points at node without owning it (a link within a
  // tree, whose storage owns every node): no ownership count to touch.
  void pushLink(Expression* node) {
    growIfFull();
    new (data() + size_) value_type(value_type(), node);
    ++size_;
  }
  // pushLink for each of nodes, into a list that holds no child yet and
  // still has its room inside: at most kInlineCapacity of them. A new node
  // takes its children this way without a test for room per link.
  void linkInside(std::initializer_list<Expression*> nodes) noexcept {
    value_type* slot = inlineData();
    for (Expression* node : nodes) new (slot++) value_type(value_type(), node);
    size_ = static_cast<std::uint32_t>(nodes.size());
  }
  // Appends copies of [first, last), which must not lie in this list.
  void append(const_iterator first, const_iterator last) {
    reserve(size_ + static_cast<std::size_t>(last - first));
    for (; first != last; ++first) push_back(*first);
  }
  // Drops the children from `count` on; a shorter list stays as it is.
  void truncate(std::size_t count) noexcept {
    value_type* const children = data();
    while (size_ > count) children[--size_].~value_type();
  }
  void clear() noexcept { truncate(0); }

  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    if (capacity > UINT32_MAX) throw std::length_error("ChildList::reserve");
    value_type* grown = std::allocator<value_type>().allocate(capacity);
    value_type* const children = data();
    for (std::size_t i = 0; i < size_; ++i) {
      new (grown + i) value_type(std::move(children[i]));
      children[i].~value_type();
    }
    freeHeap();
    heap_ = grown;
    capacity_ = static_cast<std::uint32_t>(capacity);
  }

 private:
  void growIfFull() {
    if (size_ == capacity_) reserve(2 * std::size_t{capacity_});
  }
  value_type* inlineData() noexcept { return reinterpret_cast<value_type*>(inline_); }
  const value_type* inlineData() const noexcept {
    return reinterpret_cast<const value_type*>(inline_);
  }
  void freeHeap() noexcept {
    if (onHeap()) std::allocator<value_type>().deallocate(heap_, capacity_);
  }
  void release() noexcept {
    clear();
    freeHeap();
    capacity_ = kInlineCapacity;
  }
  // Takes other's children and leaves it empty; this list holds none.
  void takeFrom(ChildList& other) noexcept {
    if (other.onHeap()) {
      heap_ = other.heap_;
      capacity_ = std::exchange(other.capacity_, kInlineCapacity);
      size_ = std::exchange(other.size_, 0);
      return;
    }
    value_type* const to = inlineData();
    value_type* const from = other.inlineData();
    for (std::size_t i = 0; i < other.size_; ++i) {
      new (to + i) value_type(std::move(from[i]));
      from[i].~value_type();
    }
    size_ = std::exchange(other.size_, 0);
  }

  // Counts of 32 bits keep the list (and every node) 8 bytes smaller; reserve
  // refuses more. A capacity beyond the inside room means the children lie
  // in a heap block, whose address then takes the place of the room: no
  // pointer of its own to make every node larger.
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInlineCapacity;
  union {
    value_type* heap_;
    alignas(value_type) unsigned char inline_[kInlineCapacity * sizeof(value_type)];
  };
};

}  // namespace vexor
