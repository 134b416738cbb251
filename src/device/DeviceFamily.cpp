/*
 * Converts between instrument family names, numbers and masks, and tests serial numbers against
 * fixed per-family ranges. Name lookup first checks a few exact names, then finds the single
 * family prefix with an ordered-map search. The number and mask functions treat each family as one
 * bit below 1024 and fold everything else into Unknown.
 */
#include "device/DeviceFamily.h"

#include <map>
#include <ostream>

namespace vexor {

namespace {

// Family names that a model name may begin with. No name begins with another,
// so at most one of them is a prefix of a given text. LUNDA is absent: its
// models are recognised by their exact names only.
const std::map<std::string, DeviceFamily>& familyNames() {
  // A function-local static, built on first call, so it is ready even for callers in other files'
  // static initialisation.
  static const std::map<std::string, DeviceFamily> names = {
      {"TOVA", DeviceFamily::TOVA},   {"OSKA", DeviceFamily::OSKA},   {"RENA", DeviceFamily::RENA},
      {"BELTA", DeviceFamily::BELTA}, {"KIRU", DeviceFamily::KIRU},   {"DRAMO", DeviceFamily::DRAMO},
      {"HWMOCK", DeviceFamily::HWMOCK}, {"NEVO", DeviceFamily::NEVO}, {"TEMBRAL", DeviceFamily::TEMBRAL},
  };
  return names;
}

// Both bounds are inclusive.
bool inRange(unsigned serial, unsigned low, unsigned high) { return serial >= low && serial <= high; }

}  // namespace

DeviceFamily toDeviceFamily(const std::string& name) {
  if (name.empty() || name == "none") {
    return DeviceFamily::None;
  }
  // Tested before the prefix search because LUNDA is not in the table; "LUNDAX8" reaches the
  // search and gives Unknown.
  if (name == "LUNDA" || name == "LUNDAX2" || name == "LUNDAX4") {
    return DeviceFamily::LUNDA;
  }
  // Without this check "DEFAULT" would find BELTA as its candidate and give Unknown.
  if (name == "DEFAULT") {
    return DeviceFamily::TOVA;
  }
  // The greatest family name not above the text is the only candidate prefix.
  const auto& names = familyNames();
  // Example: for "OSKADV", upper_bound stops at RENA, the step back lands on OSKA, and the prefix
  // test gives OSKA. The comparison is case-sensitive, so "oskadv" passes every key, steps back to
  // TOVA and gives Unknown.
  auto it = names.upper_bound(name);
  // Every key is greater than the text, as for "ABC", so none can be its prefix.
  if (it == names.begin()) {
    return DeviceFamily::Unknown;
  }
  --it;
  return name.starts_with(it->first) ? it->second : DeviceFamily::Unknown;
}

DeviceFamily toDeviceFamily(unsigned value) {
  // Zero and exact powers of two up to 512 are family values; 3, 1024 and 2048 give Unknown.
  if (value == 0 || (value < 1024 && (value & (value - 1)) == 0)) {
    return static_cast<DeviceFamily>(value);
  }
  return DeviceFamily::Unknown;
}

std::string toString(DeviceFamily family) {
  switch (family) {
    case DeviceFamily::None: return "";
    case DeviceFamily::TOVA: return "TOVA";
    case DeviceFamily::OSKA: return "OSKA";
    case DeviceFamily::RENA: return "RENA";
    case DeviceFamily::BELTA: return "BELTA";
    case DeviceFamily::KIRU: return "KIRU";
    case DeviceFamily::DRAMO: return "DRAMO";
    case DeviceFamily::HWMOCK: return "HWMOCK";
    case DeviceFamily::LUNDA: return "LUNDA";
    case DeviceFamily::NEVO: return "NEVO";
    case DeviceFamily::TEMBRAL: return "TEMBRAL";
    // Unknown and any combined mask value, such as 3, fall out of the switch.
    case DeviceFamily::Unknown: break;
  }
  return "unknown";
}

std::vector<std::string> toStrings(const std::vector<DeviceFamily>& families) {
  std::vector<std::string> result;
  result.reserve(families.size());
  for (const DeviceFamily f : families) {
    result.push_back(toString(f));
  }
  return result;
}

std::ostream& operator<<(std::ostream& os, DeviceFamily family) { return os << toString(family); }

std::vector<DeviceFamily> expand(DeviceFamily mask) {
  const auto bits = static_cast<uint32_t>(mask);
  std::vector<DeviceFamily> result;
  // Stops after bit 512 or once h exceeds the mask. Example: mask 10 gives OSKA then BELTA; mask
  // 1025 gives TOVA then Unknown.
  for (uint32_t h = 1; h <= 512 && h <= bits; h <<= 1) {
    if ((bits & h) != 0) {
      result.push_back(static_cast<DeviceFamily>(h));
    }
  }
  if (bits >= 1024) {
    result.push_back(DeviceFamily::Unknown);
  }
  return result;
}

// No two of the nine ranges overlap; serials 14000 to 15999 and any above 25999 match none.
bool isTovaSerial(unsigned serial) { return inRange(serial, 0, 1999) || inRange(serial, 18000, 19999); }
bool isOskaSerial(unsigned serial) { return inRange(serial, 2000, 2999) || inRange(serial, 20000, 21999); }
bool isRenaSerial(unsigned serial) { return inRange(serial, 3000, 7999); }
bool isBeltaSerial(unsigned serial) { return inRange(serial, 8000, 9999); }
bool isDramoSerial(unsigned serial) { return inRange(serial, 10000, 11999); }
bool isKiruSerial(unsigned serial) { return inRange(serial, 12000, 13999); }
bool isLundaSerial(unsigned serial) { return inRange(serial, 16000, 17999); }
bool isNevoSerial(unsigned serial) { return inRange(serial, 22000, 23999); }
bool isYrvelSerial(unsigned serial) { return inRange(serial, 24000, 25999); }

}  // namespace vexor
