#pragma once
// Bytes counted on the thread's meter (WorkMeter::hold) for as long as the
// object that holds them lives: whatever grows with the program keeps one
// beside what it grows, adds to it before it grows, and gives everything
// back when it is destroyed. A copy holds as much again, a move hands the
// count over.

#include "foundation/WorkMeter.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vexor {

class HeldMemory {
 public:
  explicit HeldMemory(WorkMeter::Memory kind, std::uint64_t bytes = 0) : kind(kind) { start(bytes); }
  HeldMemory(const HeldMemory& other) : kind(other.kind) { start(other.bytes); }
  HeldMemory(HeldMemory&& other) noexcept : kind(other.kind), bytes(std::exchange(other.bytes, 0)) {}
  HeldMemory& operator=(const HeldMemory& other) {
    if (this != &other) {
      HeldMemory copy(other);
      swap(copy);
    }
    return *this;
  }
  HeldMemory& operator=(HeldMemory&& other) noexcept {
    swap(other);
    return *this;
  }
  ~HeldMemory() { WorkMeter::release(kind, bytes); }

  // Counts `more` bytes; throws the compilation's refusal when its memory
  // limit is passed, the bytes then counted all the same until released.
  void add(std::uint64_t more) {
    if (more == 0) return;
    // Far past any limit, and still a positive count on the meter.
    more = std::min(more, std::uint64_t{1} << 62);
    bytes = WorkMeter::plus(bytes, more);
    WorkMeter::hold(kind, more);
  }
  std::uint64_t held() const { return bytes; }

 private:
  // A refusal thrown while constructing runs no destructor: what was
  // counted is given back here.
  void start(std::uint64_t initial) {
    try {
      add(initial);
    } catch (...) {
      WorkMeter::release(kind, bytes);
      throw;
    }
  }
  void swap(HeldMemory& other) noexcept {
    std::swap(kind, other.kind);
    std::swap(bytes, other.bytes);
  }

  WorkMeter::Memory kind;
  std::uint64_t bytes = 0;
};

}  // namespace vexor
