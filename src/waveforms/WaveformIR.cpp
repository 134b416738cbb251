#include "waveforms/WaveformIR.h"

#include "device/DeviceConstants.h"
#include "foundation/Exception.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableException.h"

namespace vexor {

namespace {

template <typename T>
const Waveform& sourceRecord(const std::shared_ptr<T>& source) {
  if (!source) {
    VX_THROW(WavetableException("no waveform to copy"));
  }
  return *source;
}

}  // namespace

WaveformIR::WaveformIR(const std::shared_ptr<WaveformFront>& source)
    : WaveformIR(sourceRecord(source)) {}

WaveformIR::WaveformIR(const std::shared_ptr<Waveform>& source)
    : WaveformIR(sourceRecord(source)) {}

WaveformIR::WaveformIR(const Waveform& source)
    : Waveform(source), alignment(source.deviceConstants.fifoAllocationAlignment) {
  if (file) {
    file->hash.clear();
    file->csvFormat = 0;
    file->columnPerChannel = 1;
    file->rawWords = 1;
  }
}

}  // namespace vexor
