#pragma once

#include "device/DeviceTypeCode.h"

#include <cstdint>
#include <string>

namespace vexor {

// The AWG core kind a compilation targets. The values are single bits, so a
// set of core kinds is a bit mask (AwgDeviceTypeMask).
enum class AwgDeviceType : uint32_t {
  None = 0,
  Doravi = 1,      // OSKA, OSKATR, OSKAEO, OSKAPN
  Kaltor = 2,      // BELTA4, BELTA8
  Pinvel = 4,      // OSKADV
  MusaroQa = 8,    // KIRUDV2, KIRUDV4; KIRUNX with sequencer QA
  MusaroSg = 16,   // KIRURB4, KIRURB8
  MusaroSgNx = 32, // KIRUNX with sequencer SG
};

using AwgDeviceTypeMask = uint32_t;

constexpr AwgDeviceTypeMask toMask(AwgDeviceType kind) { return static_cast<uint32_t>(kind); }
constexpr bool inMask(AwgDeviceTypeMask mask, AwgDeviceType kind) { return (mask & toMask(kind)) != 0; }

// The sequencer a request asks for on a model with several kinds of core.
enum class AwgSequencerType : uint32_t {
  Auto = 0,
  Qa = 1,
  Sg = 2,
};

// "auto", "QA", "SG"; "unknown" for any other value.
std::string toString(AwgSequencerType sequencer);

// The core kind of a model. The sequencer matters only for KIRUNX, which
// needs an explicit QA or SG. Returns None for every unsupported pair (the
// bare family names BELTA and KIRU included); never throws.
AwgDeviceType toAwgDeviceType(DeviceTypeCode code, AwgSequencerType sequencer);

// The text with which a request for an unsupported model or sequencer is
// refused.
std::string makeUnsupportedAwgSequencerErrorMessage(DeviceTypeCode code, AwgSequencerType sequencer);

}  // namespace vexor
