#pragma once
// The scope in which a program is evaluated. Creating it starts a new
// compilation on the calling thread: register numbers from 1, label numbers
// from 0 and the random engine from its default seed.

#include "frontend/Resources.h"
#include "waveforms/Random.h"

#include <memory>

namespace vexor {

class GlobalResources : public Resources {
 public:
  explicit GlobalResources(std::shared_ptr<Resources> staticScope);

  // Per-thread state of the compilation running on the thread; it outlives
  // the scopes until the next global scope is made on the same thread.
  static thread_local int regNumber;
  static thread_local int labelIndex;
  static thread_local Random random;
};

}  // namespace vexor
