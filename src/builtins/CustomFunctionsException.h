#pragma once

#include "foundation/ComponentException.h"

namespace vexor {

// A built-in call that is refused: wrong name for the core, deprecated in
// this mode, wrong number or kind of arguments.
VX_COMPONENT_EXCEPTION(CustomFunctionsException, "CustomFunctions Exception");

}  // namespace vexor
