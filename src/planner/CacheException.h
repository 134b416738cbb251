#pragma once

#include "foundation/ComponentException.h"

namespace vexor {

// Failure of the wave-cache model: no room for a slot, or a play or free of a
// slot the cache does not have.
VX_COMPONENT_EXCEPTION(CacheException, "Cache Exception");

}  // namespace vexor
