#pragma once

#include "foundation/ComponentException.h"

namespace vexor {

// A malformed waveform function call: a wrong argument count or an argument
// of the wrong kind.
VX_COMPONENT_EXCEPTION(WaveformGeneratorException, "WaveformGenerator Exception");

}  // namespace vexor
