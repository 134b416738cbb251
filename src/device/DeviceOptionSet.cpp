#include "device/DeviceOptionSet.h"

#include "foundation/Exception.h"

namespace vexor {

DeviceOptionSet::DeviceOptionSet(DeviceFamily family) : family_(family) {}

DeviceOptionSet::DeviceOptionSet(const std::initializer_list<DeviceOption>& options, DeviceFamily family)
    : family_(family) {
  for (const DeviceOption option : options) {
    insert(option);
  }
}

void DeviceOptionSet::insert(DeviceOption option) {
  options_.insert(option);
  names_.emplace(toString(option, family_), option);
}

DeviceOptionSet toDeviceOptions(const std::vector<std::string>& names, DeviceFamily family) {
  DeviceOptionSet set(family);
  for (const std::string& name : names) {
    try {
      set.insert(toDeviceOption(name));
    } catch (const Exception&) {
      // An option this system does not know is no reason to refuse the device.
    }
  }
  return set;
}

std::string toString(const DeviceOptionSet& options, DeviceFamily family, const std::string& separator) {
  std::string text;
  bool first = true;
  for (const DeviceOption option : options) {
    if (!first) {
      text += separator;
    }
    first = false;
    text += toString(option, family);
  }
  return text;
}

}  // namespace vexor
