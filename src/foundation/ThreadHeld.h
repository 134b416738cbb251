#pragma once
// An object a thread owns, kept on the C library's heap rather than in the
// thread's block of thread-local storage, which only holds a pointer to it.
//
// The Python module is loaded at run time. While its thread-local block is
// small, the C library places it in the block every thread starts with, and
// each thread-local variable (the heap count read at every allocation among
// them) is then reached in one step; a large block is placed apart, and
// every access pays a look-up. Large per-thread objects go here instead.
//
// The memory comes from malloc, not operator new: it is the thread's, kept
// from one compile to the next, and never counts as what a compile holds.

#include <cstdlib>
#include <cstddef>
#include <new>
#include <utility>

namespace vexor {

template <typename T>
class ThreadHeld {
  static_assert(alignof(T) <= alignof(std::max_align_t));

 public:
  template <typename... Args>
  explicit ThreadHeld(Args&&... args) : object(make(std::forward<Args>(args)...)) {}
  ~ThreadHeld() {
    object->~T();
    std::free(object);
  }
  ThreadHeld(const ThreadHeld&) = delete;
  ThreadHeld& operator=(const ThreadHeld&) = delete;

  T& operator*() const noexcept { return *object; }
  T* operator->() const noexcept { return object; }

 private:
  template <typename... Args>
  static T* make(Args&&... args) {
    void* block = std::malloc(sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    try {
      return new (block) T(std::forward<Args>(args)...);
    } catch (...) {
      std::free(block);
      throw;
    }
  }

  T* object;
};

}  // namespace vexor
