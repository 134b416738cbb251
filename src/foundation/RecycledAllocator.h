#pragma once
// Objects of one size that are made and dropped at a high rate take their
// memory from a short per-thread list of freed blocks instead of the heap.

#include "foundation/HeapCounter.h"
#include "foundation/ThreadHeld.h"

#include <cstddef>
#include <memory>
#include <new>

namespace vexor {

// Hands out blocks of one size from a short per-thread list of freed ones,
// falling back to the heap; the list keeps at most `kKeptBlocks` blocks, so
// what it holds stays small whatever was made before.
class RecycledBlocks {
 public:
  static constexpr std::size_t kKeptBlocks = 64;

  explicit RecycledBlocks(std::size_t size) : size(size), counted(HeapCounter::bytesOfSmall(size)) {}
  ~RecycledBlocks();
  RecycledBlocks(const RecycledBlocks&) = delete;
  RecycledBlocks& operator=(const RecycledBlocks&) = delete;

  // A kept block is set aside from the thread's heap count while it waits
  // (see HeapCounter), so a compile counts it only while it uses it.
  void* take() {
    if (count == 0) return ::operator new(size);
    void* block = kept[--count];
    HeapCounter::takeBack(counted);
    return block;
  }
  void give(void* block) noexcept {
    if (count == kKeptBlocks) return ::operator delete(block, size);
    HeapCounter::setAside(counted);
    kept[count++] = block;
  }

  // The list of this thread for blocks of Size bytes: a pointer that needs
  // no guard on the way of each block, set by the first use.
  template <std::size_t Size>
  static RecycledBlocks& ofSize() {
    static constinit thread_local RecycledBlocks* blocks = nullptr;
    if (blocks == nullptr) [[unlikely]] blocks = madeFor<Size>();
    return *blocks;
  }

 private:
  template <std::size_t Size>
  [[gnu::noinline, gnu::cold]] static RecycledBlocks* madeFor() {
    thread_local ThreadHeld<RecycledBlocks> blocks(Size);
    return &*blocks;
  }

  std::size_t size;
  // What each block counts on the heap: the blocks are small, so their size
  // tells.
  std::int64_t counted;
  std::size_t count = 0;
  void* kept[kKeptBlocks];
};

// The default source of RecycledAllocator's blocks: this thread's list of
// freed blocks of their size.
struct RecycledSource {
  template <std::size_t Size>
  static void* take() {
    return RecycledBlocks::ofSize<Size>().take();
  }
  template <std::size_t Size>
  static void give(void* block) noexcept {
    RecycledBlocks::ofSize<Size>().give(block);
  }
};

// An allocator of single objects from `Source` (arrays from the heap).
template <typename T, typename Source = RecycledSource>
struct RecycledAllocator {
  using value_type = T;
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  RecycledAllocator() = default;
  template <typename U>
  RecycledAllocator(const RecycledAllocator<U, Source>&) noexcept {}  // NOLINT: rebinding

  T* allocate(std::size_t n) {
    if (n != 1) return std::allocator<T>().allocate(n);
    return static_cast<T*>(Source::template take<sizeof(T)>());
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n != 1) return std::allocator<T>().deallocate(p, n);
    Source::template give<sizeof(T)>(p);
  }
  template <typename U>
  bool operator==(const RecycledAllocator<U, Source>&) const noexcept { return true; }
};

}  // namespace vexor
