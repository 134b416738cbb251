#pragma once

#include "waveforms/Waveform.h"

#include <memory>

namespace vexor {

class WaveformFront;

// A waveform as the back wavetable holds it during wave-memory planning: the
// record plus the planner's placement flags and the alignment.
class WaveformIR : public Waveform {
 public:
  // Both copy the record under its own name and reset the shared file's
  // parse state and digest, which the source record sees as well: the back
  // end parses csv files afresh when it places them.
  explicit WaveformIR(const std::shared_ptr<WaveformFront>& source);
  explicit WaveformIR(const std::shared_ptr<Waveform>& source);

  bool hasLoad = false;
  bool fixedAllocation = false;
  bool cached = false;
  uint32_t alignment;

 private:
  explicit WaveformIR(const Waveform& source);
};

}  // namespace vexor
