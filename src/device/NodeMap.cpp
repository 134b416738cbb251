/*
 * A NodeMap holds a path-to-item map copied in at construction and answers lookups by exact path.
 * Static helpers turn frequencies and phases into the fixed-point words of the core, throwing
 * Exception through VX_THROW when a value cannot be represented. nodeMapFor picks the builder for
 * a core kind.
 */
#include "device/NodeMap.h"

#include "foundation/Exception.h"

#include <bit>
#include <cmath>
#include <sstream>

namespace vexor {

namespace {

// 2^23 / 360 rounded to single precision: phase units per degree.
constexpr float kPhaseUnitsPerDegree = std::bit_cast<float>(0x46B60B61u);
static_assert(kPhaseUnitsPerDegree == 23301.689453125f);

constexpr double kFrequencyScale = 281474976710656.0;  // 2^48
constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63
constexpr float kInt32Limit = 2147483648.0f;           // 2^31

}  // namespace

std::optional<NodeMapItem> NodeMap::retrieve(const std::string& path) const {
  auto it = items_.find(path);
  if (it == items_.end()) {
    return std::nullopt;
  }
  return it->second;
}

int64_t NodeMap::toFrequency(double frequency, double sampleClock) {
  // Example: 1 MHz at a 2 GHz sample clock gives 2^48 / 2000 = 140737488355.33, truncated to
  // 140737488355. A zero sample clock yields infinity or NaN, which the range test refuses.
  const double increment = frequency * kFrequencyScale / sampleClock;
  // The negated test also refuses NaN.
  if (!(increment >= -kInt64Limit && increment < kInt64Limit)) {
    std::ostringstream text;
    text << "Frequency " << frequency << " Hz cannot be set at a sample clock of " << sampleClock
         << " Hz";
    VX_THROW(Exception(text.str()));
  }
  return static_cast<int64_t>(increment);
}

uint32_t NodeMap::toPhase(float degrees) {
  // Example: 90 degrees gives 2097152.05, rounded to 2097152 (0x200000); 270 degrees gives
  // 0x600000.
  const float units = std::round(degrees * kPhaseUnitsPerDegree);
  if (!(units >= -kInt32Limit && units < kInt32Limit)) {
    std::ostringstream text;
    text << "Phase " << degrees << " degrees is out of range";
    VX_THROW(Exception(text.str()));
  }
  // The value goes through int32_t because converting a negative float straight to uint32_t is
  // undefined; -90 degrees becomes 0xFFE00000.
  return pauPoffIwrap(static_cast<uint32_t>(static_cast<int32_t>(units)));
}

uint32_t NodeMap::pauPoffIwrap(uint32_t value) {
  if (value == 0x400000u) {
    return value;
  }
  // Example: 0x600000 (270 degrees) has bit 22 set and becomes 0xFFE00000, the same word as -90
  // degrees.
  if ((value & 0x400000u) != 0) {
    return value | 0xFFC00000u;
  }
  return value & 0x3FFFFFu;
}

// The caller owns the returned map; for core kind None it must handle the null pointer.
std::unique_ptr<NodeMap> nodeMapFor(AwgDeviceType kind) {
  switch (kind) {
    case AwgDeviceType::None:
      return nullptr;
    case AwgDeviceType::Doravi:
      return GetNodeMap<AwgDeviceType::Doravi>::get();
    case AwgDeviceType::Kaltor:
      return GetNodeMap<AwgDeviceType::Kaltor>::get();
    case AwgDeviceType::Pinvel:
      return GetNodeMap<AwgDeviceType::Pinvel>::get();
    case AwgDeviceType::MusaroQa:
      return GetNodeMap<AwgDeviceType::MusaroQa>::get();
    default:
      return GetNodeMap<AwgDeviceType::MusaroSg>::get();
  }
}

}  // namespace vexor
