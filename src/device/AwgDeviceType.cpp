/*
 * Maps a model code and a requested sequencer to an AWG core kind, and renders the sequencer and
 * the refusal message as text.
 */
#include "device/AwgDeviceType.h"

namespace vexor {

// A value outside the three enumerators skips the switch and yields "unknown".
std::string toString(AwgSequencerType sequencer) {
  switch (sequencer) {
    case AwgSequencerType::Auto: return "auto";
    case AwgSequencerType::Qa: return "QA";
    case AwgSequencerType::Sg: return "SG";
  }
  return "unknown";
}

AwgDeviceType toAwgDeviceType(DeviceTypeCode code, AwgSequencerType sequencer) {
  using C = DeviceTypeCode;
  switch (code) {
    case C::OSKA:
    case C::OSKATR:
    case C::OSKAEO:
    case C::OSKAPN:
      return AwgDeviceType::Doravi;
    case C::OSKADV:
      return AwgDeviceType::Pinvel;
    case C::BELTA4:
    case C::BELTA8:
      return AwgDeviceType::Kaltor;
    case C::KIRUDV2:
    case C::KIRUDV4:
      return AwgDeviceType::MusaroQa;
    case C::KIRURB4:
    case C::KIRURB8:
      return AwgDeviceType::MusaroSg;
    case C::KIRUNX:
      // Two kinds of core: the request must say which one.
      if (sequencer == AwgSequencerType::Sg) {
        return AwgDeviceType::MusaroSgNx;
      }
      if (sequencer == AwgSequencerType::Qa) {
        return AwgDeviceType::MusaroQa;
      }
      // Auto, or any sequencer value other than Qa and Sg, gives None for KIRUNX, so the request
      // is refused.
      return AwgDeviceType::None;
    default:
      return AwgDeviceType::None;
  }
}

std::string makeUnsupportedAwgSequencerErrorMessage(DeviceTypeCode code, AwgSequencerType sequencer) {
  // Example: for KIRUNX with Auto the sequencer part reads "sequencer: auto".
  return "Unsupported device or sequencer type (" + toString(code) + ", sequencer: " + toString(sequencer) + ").";
}

}  // namespace vexor
