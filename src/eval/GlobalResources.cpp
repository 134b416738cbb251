#include "eval/GlobalResources.h"

#include "ir/CompileCounters.h"

namespace vexor {

thread_local Random GlobalResources::random;

GlobalResources::GlobalResources(std::shared_ptr<Resources> staticScope)
    : Resources("global", std::weak_ptr<Resources>()) {
  root = std::move(staticScope);
  CompileCounters::reset();
  random.seed(Random::defaultSeed);
}

}  // namespace vexor
