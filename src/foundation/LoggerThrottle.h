#pragma once
// A log throttle: lets a message text pass once, then holds back repeats of
// it until more than its duration has passed since it last passed. All
// throttles share the process-wide tracker, so a throttle is a small value
// that may be copied and used from any thread.

#include <cstdint>
#include <string_view>

namespace vexor::logging::detail {

class LoggerThrottle {
 public:
  // Whole seconds.
  explicit LoggerThrottle(int64_t durationSeconds) : duration_(durationSeconds) {}

  // Whether the text may be logged now; a text that passes is remembered.
  bool let(std::string_view text) const;

  // Forgets every remembered text, of all throttles.
  void clear();

  int64_t duration() const { return duration_; }

 private:
  int64_t duration_;
};

}  // namespace vexor::logging::detail
