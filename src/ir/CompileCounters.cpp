/*
 * Defines the per-thread counters; reset restarts registers at 1, labels at 0.
 */
#include "ir/CompileCounters.h"

namespace vexor {

thread_local int CompileCounters::regNumber = 1;
thread_local int CompileCounters::labelIndex = 0;

void CompileCounters::reset() {
  regNumber = 1;
  labelIndex = 0;
}

}  // namespace vexor
