#pragma once

#include "foundation/ComponentException.h"

namespace vexor {

// Failure of a wavetable or waveform record operation.
VX_COMPONENT_EXCEPTION(WavetableException, "Wavetable Exception");

}  // namespace vexor
