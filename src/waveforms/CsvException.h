#pragma once

#include "foundation/ComponentException.h"

namespace vexor {

// Failure of reading a CSV wave file.
VX_COMPONENT_EXCEPTION(CsvException, "CSV Exception");

}  // namespace vexor
