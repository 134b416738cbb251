#pragma once
// Per-core-kind facts the request layer needs before any compiler stage runs.

#include "device/AwgDeviceType.h"
#include "device/SampleFormat.h"

#include <cstdint>
#include <string>

namespace vexor {

class DeviceType;

// Node path templates through which a host uploads an image. They hold the
// placeholders "$device$" and "$index$", which this system never substitutes.
struct AwgPathPatterns {
  std::string elfDataNode;
  std::string elfProgressNode;
  std::string enableNode;

  bool operator==(const AwgPathPatterns&) const = default;
};

extern const AwgPathPatterns awgPathPatternsDefault;
extern const AwgPathPatterns awgPathPatternsMusaroQa;
extern const AwgPathPatterns awgPathPatternsMusaroSg;

struct AwgDeviceProps {
  AwgDeviceType awgDeviceType;
  AwgPathPatterns pathPatterns;
  uint64_t maxElfSize;    // largest image in bytes, returned as "maxelfsize"
  uint32_t memoryOffset;  // where the image's code is placed in core memory
  SampleFormat sampleFormat;
  // The planner clamps loads to the cache lines, and places waves for FIFO
  // play mode, only when this is set. Known elsewhere as the fixed-placement
  // flag; the compile configuration keeps it as fifoAllocation.
  bool waveCache;
  std::string revisionNode;  // firmware revision node, with "$device$"

  // Field by field, every field (a new one included).
  bool operator==(const AwgDeviceProps&) const = default;
};

// The properties of core kind T. Only the kaltor core (2) looks at the device:
// its largest image grows with option ME. Instantiated for the six core kinds
// 1, 2, 4, 8, 16 and 32 only; any other T fails to link.
template <AwgDeviceType T>
AwgDeviceProps getAwgDeviceProps(const DeviceType& device);

extern template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::Doravi>(const DeviceType&);
extern template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::Kaltor>(const DeviceType&);
extern template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::Pinvel>(const DeviceType&);
extern template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::MusaroQa>(const DeviceType&);
extern template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::MusaroSg>(const DeviceType&);
extern template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::MusaroSgNx>(const DeviceType&);

// The request layer's choice: the core kind of the device and the requested
// sequencer (toAwgDeviceType), and that kind's properties. An unsupported
// pair throws Exception with VX_ERROR_INVALID_ARGUMENT and the text of
// makeUnsupportedAwgSequencerErrorMessage.
AwgDeviceProps chooseAwgDeviceProps(const DeviceType& device, AwgSequencerType sequencer);

}  // namespace vexor
