#pragma once
// The process-wide memory of recently logged message texts that log throttles
// consult: a text passes once, and repeats are held back until more than the
// throttle's duration has passed since it last passed.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

namespace vexor::logging::detail {

// The monotonic clock in nanoseconds.
int64_t monotonicNow();

// One passed message: the hash of its text (the text itself is not kept), the
// suppression duration in whole seconds and when it was made.
class TrackedMessage {
 public:
  // Reads the monotonic clock for the time stamp.
  TrackedMessage(std::string_view text, int64_t durationSeconds);
  TrackedMessage(std::string_view text, int64_t durationSeconds, int64_t timeStamp);

  uint64_t hash() const { return hash_; }
  int64_t duration() const { return duration_; }
  int64_t timeStamp() const { return timeStamp_; }
  // The duration in nanoseconds, saturated at the limits of 64 bits.
  int64_t window() const;

  // Ordered by hash alone: texts of equal hash count as one message.
  bool operator<(const TrackedMessage& other) const { return hash_ < other.hash_; }

 private:
  uint64_t hash_;
  int64_t duration_;
  int64_t timeStamp_;
};

class MessageTracker {
 public:
  using Clock = int64_t (*)();

  explicit MessageTracker(Clock clock = monotonicNow) : clock_(clock) {}

  // Whether the text may be logged now. The clock is read before the lock is
  // taken.
  bool isFresh(std::string_view text, int64_t durationSeconds);

  // Whether the message may be logged now: no entry of its hash is held, or
  // the held one is older than the message's window. Every check also drops
  // the entries whose own window has passed, and a fresh message is recorded
  // unless an entry of its hash is still held (which is not renewed).
  bool isFresh(const TrackedMessage& message);

  void clear();

 private:
  // Signed 128 bits: time stamps plus windows and their differences are
  // compared exactly, whatever the clock gives.
  using Wide = __int128;

  // Drops every entry whose window has passed by `now`, oldest expiry first.
  void cleanupStale(int64_t now);

  // Finds entries by message or by bare hash.
  struct ByHash {
    using is_transparent = void;
    static uint64_t hashOf(const TrackedMessage& message) { return message.hash(); }
    static uint64_t hashOf(uint64_t hash) { return hash; }
    bool operator()(const auto& a, const auto& b) const { return hashOf(a) < hashOf(b); }
  };

  Clock clock_;
  std::mutex mutex_;
  std::set<TrackedMessage, ByHash> entries_;
  // The same entries by expiry (time stamp + window), so that the clean-up
  // stops at the first entry still alive instead of walking them all.
  std::set<std::pair<Wide, uint64_t>> expiries_;
};

// Owns the one tracker of the process, created on first use.
class MessageTrackerSingleton {
 public:
  static MessageTracker& getInstance();

  // Installs a new, empty tracker; runs once per process, from getInstance.
  static void initialize();

 private:
  static std::unique_ptr<MessageTracker> messageTracker_;
  static std::once_flag initialized_;
};

}  // namespace vexor::logging::detail
