#pragma once
// The allocator of scope records. A compilation makes a scope for every block
// and every branch and frees them all at its end; their records are of a few
// fixed sizes, so each thread keeps the freed blocks of a size in a list and
// hands them out again instead of going to the heap every time. The lists
// are short-lived in practice (a compilation's scopes come and go in bulk)
// and capped, so a thread keeps no more than `kept` blocks of a size between
// compilations.

#include <cstddef>
#include <memory>
#include <new>

namespace vexor {

template <std::size_t Size>
class ResourcesBlocks {
 public:
  static constexpr std::size_t kept = 4096;

  // A freed block of this size, or null when there is none.
  static void* take() {
    List& list = blocks;
    Free* block = list.head;
    if (block) {
      list.head = block->next;
      --list.count;
    }
    return block;
  }

  // Whether the block was kept for reuse; if not, the caller frees it.
  static bool keep(void* block) {
    List& list = blocks;
    if (list.closed || list.count == kept) {
      return false;
    }
    if (!list.head) {
      // The first block kept on this thread: the releaser frees the list
      // when the thread ends.
      thread_local Releaser releaser;
    }
    list.head = ::new (block) Free{list.head};
    ++list.count;
    return true;
  }

 private:
  struct Free {
    Free* next;
  };
  static_assert(Size >= sizeof(Free));

  // Trivially destructible, so that blocks freed after the releaser has run
  // (by objects of the thread that end later) still find it, closed.
  struct List {
    Free* head = nullptr;
    std::size_t count = 0;
    bool closed = false;
  };
  static thread_local List blocks;

  struct Releaser {
    ~Releaser() {
      List& list = blocks;
      while (Free* block = list.head) {
        list.head = block->next;
        ::operator delete(block);
      }
      list.count = 0;
      list.closed = true;
    }
  };
};

template <std::size_t Size>
thread_local typename ResourcesBlocks<Size>::List ResourcesBlocks<Size>::blocks;

// A std allocator over ResourcesBlocks for single objects (the records made
// by std::allocate_shared); arrays go to the heap.
template <typename T>
class ResourcesPool {
 public:
  using value_type = T;

  ResourcesPool() = default;
  template <typename U>
  ResourcesPool(const ResourcesPool<U>&) {}

  T* allocate(std::size_t n) {
    if (n == 1 && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
      if (void* block = Blocks::take()) {
        return static_cast<T*>(block);
      }
      return static_cast<T*>(::operator new(sizeof(T)));
    }
    return std::allocator<T>().allocate(n);
  }

  void deallocate(T* object, std::size_t n) {
    if (n == 1 && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
      if (!Blocks::keep(object)) {
        ::operator delete(object);
      }
      return;
    }
    std::allocator<T>().deallocate(object, n);
  }

  template <typename U>
  bool operator==(const ResourcesPool<U>&) const {
    return true;
  }

 private:
  using Blocks = ResourcesBlocks<sizeof(T)>;
};

}  // namespace vexor
