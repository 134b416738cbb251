// Device type names, option texts and requested sequencers. Input: the
// model name up to the first line feed, one byte for the sequencer, the
// options text. Properties: a device type of a known model and its options
// read back the same from their printed forms (an unknown model prints as
// "unknown", whatever family its name began with); a supported core kind has its constants,
// and an unsupported one is refused with the documented error.

#include "FuzzSupport.h"
#include "device/AwgDeviceProps.h"
#include "device/AwgDeviceType.h"
#include "device/DeviceConstants.h"
#include "device/DeviceType.h"
#include "foundation/Exception.h"

using namespace vexor;

namespace {

void checkReprint(const DeviceType& device) {
  if (device.code() == DeviceTypeCode::Unknown) return;
  const DeviceType again(device.toString(), getOptionsAsString(device, "\n"));
  FUZZ_CHECK(again.code() == device.code());
  FUZZ_CHECK(again.family() == device.family());
  FUZZ_CHECK(again.options() == device.options());
  FUZZ_CHECK(getOptionsAsString(again, "\n") == getOptionsAsString(device, "\n"));
}

void checkCoreKind(const DeviceType& device, AwgSequencerType sequencer) {
  const AwgDeviceType kind = toAwgDeviceType(device.code(), sequencer);
  try {
    const AwgDeviceProps props = chooseAwgDeviceProps(device, sequencer);
    FUZZ_CHECK(kind != AwgDeviceType::None);
    FUZZ_CHECK(getDeviceConstants(kind).awgDeviceType == kind);
    (void)props;
  } catch (const Exception& e) {
    FUZZ_CHECK(kind == AwgDeviceType::None);
    FUZZ_CHECK(e.what() == makeUnsupportedAwgSequencerErrorMessage(device.code(), sequencer));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::string model = input.line();
  const auto sequencer = static_cast<AwgSequencerType>(input.byte() % 3);
  const DeviceType device(model, input.rest());
  checkReprint(device);
  checkCoreKind(device, sequencer);
  return 0;
}
