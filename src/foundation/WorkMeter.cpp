/*
 * Defines each thread's current meter, empty until a Session installs one.
 */
#include "foundation/WorkMeter.h"

namespace vexor {

thread_local WorkMeter* WorkMeter::current = nullptr;

}  // namespace vexor
