#pragma once
// The processor time this thread has used, and a cheap gate in front of it.
//
// The thread's own clock counts what a compile really spends, whatever its
// prices say, but reading it asks the kernel (a system call of a few hundred
// nanoseconds). The wall clock is read in user space for a few tens of
// nanoseconds: a reader looks at the wall clock often and at the thread's
// clock only once a stride of wall time has passed since it last did, which
// bounds both what the reads cost and how long work may go unseen.

#include <time.h>

#include <cstdint>

namespace vexor {

class ThreadClock {
 public:
  // Nanoseconds of processor time this thread has used since it started.
  static std::uint64_t processorNanoseconds() noexcept { return read(CLOCK_THREAD_CPUTIME_ID); }
  // Nanoseconds of wall time since some fixed moment.
  static std::uint64_t wallNanoseconds() noexcept { return read(CLOCK_MONOTONIC); }

 private:
  static std::uint64_t read(clockid_t clock) noexcept {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return 0;
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
  }
};

}  // namespace vexor
