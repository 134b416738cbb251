#pragma once
// The device constants of the core kinds the waveform tests use, made once.
// Waveform records keep a reference to them, so they must outlive the test.

#include "device/DeviceConstants.h"

namespace vexor::testing {

inline const DeviceConstants& kaltor() {
  static const DeviceConstants constants = getDeviceConstants(AwgDeviceType::Kaltor);
  return constants;
}

inline const DeviceConstants& doravi() {
  static const DeviceConstants constants = getDeviceConstants(AwgDeviceType::Doravi);
  return constants;
}

}  // namespace vexor::testing
