#pragma once

#include "foundation/ComponentException.h"

namespace vexor {

// The code generator's exception: it stops a compilation, carrying one text.
VX_COMPONENT_EXCEPTION(CompilerException, "Compiler Exception");

}  // namespace vexor
