#pragma once
// An allocator that draws single objects from the BlockPool of their size.

#include "frontend/BlockPool.h"

#include <cstddef>
#include <memory>

// Memory checkers must see every object come and go: a pooled block that is
// used after it was given back, or never given back, looks sound to them.
// g++ announces its address sanitizer by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define KADL_MEMORY_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(hwaddress_sanitizer) || \
    __has_feature(memory_sanitizer)
#define KADL_MEMORY_CHECKED 1
#endif
#endif

namespace vexor {

#if defined(KADL_MEMORY_CHECKED)
inline constexpr bool kPooledAllocation = false;
#else
inline constexpr bool kPooledAllocation = true;
#endif

// Single objects from the pool of their size (the plain heap under a memory
// checker), arrays from the heap.
template <typename T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <typename U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (kPooledAllocation && n == 1) return static_cast<T*>(BlockPool<sizeof(T)>::take());
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* memory, std::size_t n) noexcept {
    if (kPooledAllocation && n == 1) BlockPool<sizeof(T)>::give(memory);
    else std::allocator<T>().deallocate(memory, n);
  }
  template <typename U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace vexor
