#pragma once
// The scope in which a program is evaluated. Creating it starts a new
// compilation on the calling thread: register numbers from 1, label numbers
// from 0 (see CompileCounters) and the random engine from its default seed.

#include "eval/Resources.h"
#include "waveforms/Random.h"

#include <memory>

namespace vexor {

class GlobalResources : public Resources {
 public:
  explicit GlobalResources(std::shared_ptr<Resources> staticScope);

  // The random engine of the compilation running on the thread; it outlives
  // the scopes until the next global scope is made on the same thread.
  static Random& randomEngine();
};

}  // namespace vexor
