/*
 * Builds the front wavetable's waveform records and their one-line text form. A new wave takes its
 * minimum length from the device's minimum play length; a copy takes the source's record,
 * duplicateName and arguments, while useCount and modified start over at their defaults.
 */
#include "waveforms/WaveformFront.h"

#include "device/DeviceConstants.h"
#include "foundation/Exception.h"
#include "waveforms/WavetableException.h"

namespace vexor {

namespace {

const WaveformFront& sourceFront(const std::shared_ptr<WaveformFront>& source) {
  if (!source) {
    VX_THROW(WavetableException("no waveform to copy"));
  }
  return *source;
}

// The type is stored as a 32-bit number, so a value outside the three falls out of the switch to
// "UNDEF".
const char* typeLabel(Waveform::File::Type type) {
  switch (type) {
    case Waveform::File::Type::CSV: return "CSV";
    case Waveform::File::Type::RAW: return "RAW";
    case Waveform::File::Type::GEN: return "GEN";
  }
  return "UNDEF";
}

}  // namespace

WaveformFront::WaveformFront(std::string name, File::Type type,
                             const DeviceConstants& deviceConstants)
    : Waveform(std::move(name), type, static_cast<int32_t>(deviceConstants.minPlayLength),
               deviceConstants) {}

// The base is initialized first, so sourceFront throws on a null source before the member
// initializers below read through source.
WaveformFront::WaveformFront(const std::shared_ptr<WaveformFront>& source, const std::string& name)
    : Waveform(static_cast<const Waveform&>(sourceFront(source))),
      duplicateName(source->duplicateName),
      arguments(source->arguments) {
  this->name = name;
}

std::string WaveformFront::toString() const {
  return "Name: " + name + " (" + typeLabel(type) + ") " +
         std::to_string(static_cast<int32_t>(signal.length)) + " samples & " +
         std::to_string(signal.channels) + " channels";
}

}  // namespace vexor
