#pragma once

#include "foundation/ComponentException.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vexor {

// A waveform function call with a value that is not acceptable, or a name
// that is not registered. argumentIndex is the 1-based position of the
// offending argument, 0 when no argument is meant.
class WaveformGeneratorValueException : public ComponentException {
 public:
  WaveformGeneratorValueException(std::string message, uint64_t argumentIndex) noexcept
      : ComponentException(std::move(message), "WaveformGenerator Value Exception"),
        argumentIndex(argumentIndex) {}

  uint64_t argumentIndex;
};

}  // namespace vexor
