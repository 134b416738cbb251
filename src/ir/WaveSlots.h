#pragma once
// The wave names of a program-flow node, one slot per device of the group
// (empty where a device plays nothing). A node is made for nearly every
// statement and most of them, assignments above all, never name a wave, so
// the slots hold one pointer: until a slot is written it points to a shared
// block of empty slots, and only writing one gives the slots a block of their
// own. A copy shares the block it copies (the planner copies the names of
// every play into the load made for it) until either side writes. Reading
// never allocates, which is why writing goes through set() and setAt()
// rather than through a reference that reading would share. A list read back
// from text may give a node any number of slots; past the shared counts,
// even empty slots have a block of their own.

#include "foundation/Exception.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vexor {

class WaveSlots {
 public:
  using value_type = std::optional<std::string>;
  using const_iterator = const value_type*;
  using size_type = std::size_t;

  // Empty slots up to this count share a block that is never written.
  static constexpr std::size_t kShared = 4;

  WaveSlots() noexcept : block_(shared(0)) {}
  // `count` empty slots.
  explicit WaveSlots(std::size_t count) : block_(count <= kShared ? shared(count) : emptyBlock(count)) {}
  WaveSlots(std::initializer_list<value_type> names) : block_(blockOf(names.begin(), names.end())) {}
  WaveSlots(const std::vector<value_type>& names)  // NOLINT: slots are a list of names
      : block_(blockOf(names.begin(), names.end())) {}
  WaveSlots(std::vector<value_type>&& names)  // NOLINT: slots are a list of names
      : block_(blockOf(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()))) {}
  WaveSlots(const WaveSlots& other) noexcept : block_(other.block_) { share(block_); }
  // The moved-from slots are left with none.
  WaveSlots(WaveSlots&& other) noexcept : block_(std::exchange(other.block_, shared(0))) {}
  WaveSlots& operator=(const WaveSlots& other) {
    if (this != &other) WaveSlots(other).swap(*this);
    return *this;
  }
  WaveSlots& operator=(WaveSlots&& other) noexcept {
    WaveSlots(std::move(other)).swap(*this);
    return *this;
  }
  ~WaveSlots() { release(block_); }

  void swap(WaveSlots& other) noexcept { std::swap(block_, other.block_); }

  std::size_t size() const { return block_->size; }
  bool empty() const { return block_->size == 0; }

  const_iterator begin() const { return slotsOf(block_); }
  const_iterator end() const { return begin() + size(); }

  const value_type& operator[](std::size_t i) const { return begin()[i]; }
  const value_type& at(std::size_t i) const {
    checkIndex(i);
    return begin()[i];
  }

  // Names slot `i`; unchecked, like operator[].
  void set(std::size_t i, const std::string& name) { writableSlots()[i] = name; }
  // As set, refusing a slot past the end as at() does.
  void setAt(std::size_t i, const std::string& name) {
    checkIndex(i);
    set(i, name);
  }
  // Empties slot `i`; unchecked.
  void clear(std::size_t i) {
    if (begin()[i]) writableSlots()[i].reset();
  }

  bool operator==(const WaveSlots& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
  }
  bool operator==(const std::vector<value_type>& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
  }

 private:
  // What precedes the slots of a block; padded so that the slots follow it
  // directly at their own alignment.
  struct alignas(value_type) Header {
    std::uint32_t size;
    // How many slots hold the block; none for the shared blocks of empty
    // slots, which are never written nor released.
    std::atomic<std::uint32_t> holders;
  };
  // The shared blocks of empty slots, one per count up to kShared.
  struct SharedBlock {
    Header header;
    value_type slots[kShared];
  };
  // Constant-initialised, so that slots made while other statics are set
  // up already find them.
  static constexpr std::size_t kSharedCount = kShared + 1;
  static inline constinit const SharedBlock kSharedBlocks[kSharedCount] = {
      {{0, 0}, {}}, {{1, 0}, {}}, {{2, 0}, {}}, {{3, 0}, {}}, {{4, 0}, {}},
  };

  static Header* shared(std::size_t count) noexcept {
    return const_cast<Header*>(&kSharedBlocks[count].header);
  }

  static value_type* slotsOf(Header* block) noexcept {
    return std::launder(reinterpret_cast<value_type*>(reinterpret_cast<char*>(block) + sizeof(Header)));
  }

  // Room for a header and `count` slots, none of them made yet; a count
  // past 32 bits throws std::length_error.
  static Header* allocate(std::size_t count);
  static void deallocate(Header* block) noexcept;
  // Ends the slots of a block that no slots hold any more and gives back
  // its memory. Out of line, where no shared block is in sight of the
  // compiler's checks.
  static void releaseOwned(Header* block) noexcept;

  static Header* emptyBlock(std::size_t count) {
    Header* block = allocate(count);
    std::uninitialized_value_construct_n(slotsOf(block), count);
    return block;
  }

  // A block holding the names from `first` to `last`; none holds no block.
  template <typename It>
  static Header* blockOf(It first, It last) {
    const auto count = static_cast<std::size_t>(std::distance(first, last));
    if (count == 0) return shared(0);
    Header* block = allocate(count);
    try {
      std::uninitialized_copy(first, last, slotsOf(block));
    } catch (...) {
      deallocate(block);
      throw;
    }
    return block;
  }

  static bool counted(const Header* block) noexcept {
    return block->holders.load(std::memory_order_relaxed) != 0;
  }

  static void share(Header* block) noexcept {
    if (counted(block)) block->holders.fetch_add(1, std::memory_order_relaxed);
  }

  static void release(Header* block) noexcept {
    if (counted(block) && block->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      releaseOwned(block);
    }
  }

  // The slots, given a block of their own first unless they hold theirs
  // alone.
  value_type* writableSlots() {
    if (block_->holders.load(std::memory_order_acquire) != 1) {
      Header* own = counted(block_) ? blockOf(begin(), end()) : emptyBlock(size());
      release(block_);
      block_ = own;
    }
    return slotsOf(block_);
  }

  // The text a vector's at() gives, which a refused slot has always shown.
  void checkIndex(std::size_t i) const {
    if (i >= size()) {
      VX_THROW(std::out_of_range("vector::_M_range_check: __n (which is " + std::to_string(i) +
                                 ") >= this->size() (which is " + std::to_string(size()) + ")"));
    }
  }

  Header* block_;
};

}  // namespace vexor
