/*
 * Keeps under one mutex the hashes of recently passed texts with their time stamps, plus a second
 * set of the same entries ordered by expiry. A check looks the hash up and decides freshness, then
 * drops expired entries, and only then records a fresh message. This order lets a just-expired
 * entry of the same hash be replaced instead of making the insert fail. Time arithmetic is done in
 * 128 bits, and the singleton creates the tracker on first use.
 */
#include "foundation/MessageTracker.h"

#include <chrono>
#include <functional>
#include <limits>

namespace vexor::logging::detail {
namespace {

constexpr int64_t nanosecondsPerSecond = 1'000'000'000;

}  // namespace

int64_t monotonicNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TrackedMessage::TrackedMessage(std::string_view text, int64_t durationSeconds)
    : TrackedMessage(text, durationSeconds, monotonicNow()) {}

TrackedMessage::TrackedMessage(std::string_view text, int64_t durationSeconds, int64_t timeStamp)
    : hash_(std::hash<std::string_view>()(text)), duration_(durationSeconds), timeStamp_(timeStamp) {}

int64_t TrackedMessage::window() const {
  // maxSeconds is 9223372036, so a duration of 10^10 seconds saturates to INT64_MAX instead of
  // overflowing.
  constexpr int64_t maxSeconds = std::numeric_limits<int64_t>::max() / nanosecondsPerSecond;
  if (duration_ > maxSeconds) return std::numeric_limits<int64_t>::max();
  if (duration_ < -maxSeconds) return std::numeric_limits<int64_t>::min();
  return duration_ * nanosecondsPerSecond;
}

bool MessageTracker::isFresh(std::string_view text, int64_t durationSeconds) {
  return isFresh(TrackedMessage(text, durationSeconds, clock_()));
}

bool MessageTracker::isFresh(const TrackedMessage& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto held = entries_.find(message);
  const bool fresh =
      held == entries_.end() || Wide(message.timeStamp()) - held->timeStamp() > Wide(message.window());
  cleanupStale(message.timeStamp());
  if (fresh && entries_.insert(message).second) {
    expiries_.emplace(Wide(message.timeStamp()) + message.window(), message.hash());
  }
  return fresh;
}

void MessageTracker::cleanupStale(int64_t now) {
  // An entry is stale once its age (now - time stamp) exceeds its window.
  while (!expiries_.empty() && expiries_.begin()->first < Wide(now)) {
    // Both sets gain and lose members together, so every expiry has its entry and this find never
    // misses.
    entries_.erase(entries_.find(expiries_.begin()->second));
    expiries_.erase(expiries_.begin());
  }
}

void MessageTracker::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  expiries_.clear();
}

std::unique_ptr<MessageTracker> MessageTrackerSingleton::messageTracker_;
std::once_flag MessageTrackerSingleton::initialized_;

MessageTracker& MessageTrackerSingleton::getInstance() {
  // call_once makes concurrent first calls create exactly one tracker.
  std::call_once(initialized_, initialize);
  return *messageTracker_;
}

void MessageTrackerSingleton::initialize() { messageTracker_ = std::make_unique<MessageTracker>(); }

}  // namespace vexor::logging::detail
