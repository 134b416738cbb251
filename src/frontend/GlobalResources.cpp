/*
 * Defines the per-thread compilation counters and the global scope's constructor, which resets
 * them for each new compilation on the thread.
 */
#include "frontend/GlobalResources.h"

namespace vexor {

thread_local int GlobalResources::regNumber = 1;
thread_local int GlobalResources::labelIndex = 0;
thread_local Random GlobalResources::random;

GlobalResources::GlobalResources(std::shared_ptr<Resources> staticScope)
    : Resources("global", std::weak_ptr<Resources>()) {
  root = std::move(staticScope);
  regNumber = 1;
  labelIndex = 0;
  // A fixed seed at each global scope gives every compilation on a thread the same random sequence
  // from its start.
  random.seed(Random::defaultSeed);
}

}  // namespace vexor
