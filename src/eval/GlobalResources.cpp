/*
 * Builds the evaluation scope with no parent and the given static scope as its root, then restarts
 * this thread's compile counters and random seed.
 */
#include "eval/GlobalResources.h"

#include "foundation/ThreadHeld.h"
#include "ir/CompileCounters.h"

namespace vexor {

Random& GlobalResources::randomEngine() {
  thread_local ThreadHeld<Random> random;
  return *random;
}

GlobalResources::GlobalResources(std::shared_ptr<Resources> staticScope)
    : Resources("global", std::weak_ptr<Resources>()) {
  root = std::move(staticScope);
  CompileCounters::reset();
  randomEngine().seed(Random::defaultSeed);
}

}  // namespace vexor
