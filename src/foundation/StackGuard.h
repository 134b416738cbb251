#pragma once
// How much of the calling thread's native stack is left. Recursive walks whose
// depth the input decides (the evaluation of nested syntax above all) ask
// before each level and stop with an error when too little remains: the host
// picks the thread and its stack size (a Python thread may have a few hundred
// KiB, a tenth of a main thread's), and running out must end in a refusal, not
// in the death of the process.
//
// The bounds are read once per thread and kept; a check is then a compare of
// the current frame address with the lowest usable one.

#include <cstddef>

// Sanitizer builds spend several times the stack per frame. g++ names them
// with __SANITIZE_*__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KADL_SANITIZED_STACK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KADL_SANITIZED_STACK 1
#endif
#endif

namespace vexor {

class StackGuard {
 public:
  // What a guarded level keeps free for the work done below it without a
  // further check: a built-in call with its waveform generation, message
  // formatting, an exception on its way up.
#ifdef KADL_SANITIZED_STACK
  static constexpr std::size_t defaultReserve = std::size_t{256} << 10;
#else
  static constexpr std::size_t defaultReserve = std::size_t{96} << 10;
#endif

  // Bytes between the caller's frame and the lowest usable address of this
  // thread's stack; SIZE_MAX when the thread's stack bounds are unknown.
  static std::size_t remaining();

  // Whether fewer than `reserve` bytes are left; never when the bounds are
  // unknown.
  static bool exhausted(std::size_t reserve = defaultReserve) { return remaining() < reserve; }
};

}  // namespace vexor
