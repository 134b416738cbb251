#include "foundation/StackGuard.h"

#include <pthread.h>

#include <cstdint>
#include <limits>

namespace vexor {

namespace {

// The usable range of this thread's stack (above its guard pages); empty when
// the thread library could not tell. The stack grows downwards on every
// target the compiler is built for.
struct ThreadStack {
  ThreadStack() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* base = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attributes, &base, &size) == 0 && size > 0) {
      low = reinterpret_cast<std::uintptr_t>(base);
      high = low + size;
    }
    pthread_attr_destroy(&attributes);
  }

  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};

}  // namespace

std::size_t StackGuard::remaining() {
  thread_local const ThreadStack stack;
  // The frame address, not that of a local: a sanitizer may keep locals on a
  // stack of its own elsewhere in memory.
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  // A frame outside the range runs on a stack the thread library does not
  // know (a coroutine's): nothing can be said about it.
  if (here < stack.low || here >= stack.high) return std::numeric_limits<std::size_t>::max();
  return here - stack.low;
}

}  // namespace vexor
