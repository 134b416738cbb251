#pragma once

#include "frontend/Value.h"
#include "waveforms/Waveform.h"

#include <memory>
#include <string>
#include <vector>

namespace vexor {

// A waveform as the front wavetable holds it while the program is evaluated:
// the record plus what reusing and copying generated waves needs.
class WaveformFront : public Waveform {
 public:
  // A new wave: no samples, no file, no index, minimum length from the
  // device constants.
  WaveformFront(std::string name, File::Type type, const DeviceConstants& deviceConstants);
  // source's record under name, with a fresh use count and modified flag.
  WaveformFront(const std::shared_ptr<WaveformFront>& source, const std::string& name);

  // "Name: <name> (<GEN|CSV|RAW|UNDEF>) <length> samples & <channels> channels"
  std::string toString() const;

  int32_t useCount = 1;
  bool modified = false;
  bool duplicateName = false;
  std::vector<Value> arguments;
};

}  // namespace vexor
