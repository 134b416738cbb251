/*
 * Forwards each throttle's check and reset to the one process-wide message tracker, passing the
 * throttle's own duration.
 */
#include "foundation/LoggerThrottle.h"

#include "foundation/MessageTracker.h"

namespace vexor::logging::detail {

bool LoggerThrottle::let(std::string_view text) const {
  return MessageTrackerSingleton::getInstance().isFresh(text, duration_);
}

void LoggerThrottle::clear() { MessageTrackerSingleton::getInstance().clear(); }

}  // namespace vexor::logging::detail
