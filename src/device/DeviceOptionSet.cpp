/*
 * Keeps each option twice: a hash set answers membership, size and equality, and a map keyed by
 * the option's display name for the set's family gives iteration its order. Every insert feeds
 * both containers, so the family is fixed at construction and names each option from the first
 * insert on. toDeviceOptions builds a set from names, and toString walks a set in map order.
 */
#include "device/DeviceOptionSet.h"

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
  // emplace leaves an existing entry under the same name untouched.
  names_.emplace(toString(option, family_), option);
}

DeviceOptionSet toDeviceOptions(const std::vector<std::string>& names, DeviceFamily family) {
  DeviceOptionSet set(family);
  // An option this system does not know is no reason to refuse the device.
  for (const std::string& name : names) {
    if (const auto option = findDeviceOption(name)) {
      set.insert(*option);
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
    // Each option is printed for the family passed in, which may differ from the set's own; the
    // order still follows the set's family names.
    text += toString(option, family);
  }
  return text;
}

}  // namespace vexor
