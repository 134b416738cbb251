/*
 * Turns model codes into printed names through one array indexed by enumerator value, and builds
 * the reverse lookup once, lazily, from the same array. The array order therefore has to match the
 * enumerator values, and allDevices is counted out from the same range.
 */
#include "device/DeviceTypeCode.h"

#include <array>
#include <ostream>
#include <string_view>
#include <unordered_map>

namespace vexor {

namespace {

// Must stay Unknown + 1, because the last array slot serves as the fallback name.
constexpr uint32_t codeCount = 31;

// Printed names indexed by code; code 0 prints empty but parses as "none".
constexpr std::array<std::string_view, codeCount> printedNames = {
    "",        "TOVA",    "TOVATR",  "TOVAKM",  "OSKA",    "OSKATR",  "OSKAEO", "OSKADV",
    "OSKAPN",  "RENA",    "RENATR",  "RENAPN",  "BELTA",   "BELTA4",  "BELTA8", "KIRU",
    "KIRUDV2", "KIRUDV4", "KIRURB4", "KIRURB8", "KIRUNX",  "KIRUTR",  "DRAMO",  "LUNDA",
    "LUNDAX2", "LUNDAX4", "NEVO",    "NEVOTR",  "HWMOCK",  "TEMBRAL", "unknown",
};

const std::unordered_map<std::string, DeviceTypeCode>& parseTable() {
  // A function-local static is built on the first call only, and C++ makes that first
  // initialisation thread-safe.
  static const auto table = [] {
    std::unordered_map<std::string, DeviceTypeCode> t;
    // The empty name of code 0 is not added; "none" takes its place.
    t.emplace("none", DeviceTypeCode::None);
    for (uint32_t c = 1; c < codeCount; ++c) {
      t.emplace(std::string(printedNames[c]), static_cast<DeviceTypeCode>(c));
    }
    return t;
  }();
  return table;
}

}  // namespace

std::string toString(DeviceTypeCode code) {
  const auto index = static_cast<uint32_t>(code);
  // Example: the value 42 lies past the array and prints "unknown".
  return std::string(index < codeCount ? printedNames[index] : printedNames[codeCount - 1]);
}

std::ostream& operator<<(std::ostream& os, DeviceTypeCode code) { return os << toString(code); }

DeviceTypeCode toDeviceTypeCode(const std::string& name) {
  // Checked before the table lookup, since the table holds no empty key.
  if (name.empty()) {
    return DeviceTypeCode::None;
  }
  const auto& table = parseTable();
  const auto it = table.find(name);
  return it != table.end() ? it->second : DeviceTypeCode::Unknown;
}

const std::set<DeviceTypeCode>& allDevices() {
  static const auto devices = [] {
    std::set<DeviceTypeCode> s;
    // Starts at 1 and stops before codeCount - 1, leaving out None and Unknown: 29 codes.
    for (uint32_t c = 1; c < codeCount - 1; ++c) {
      s.insert(static_cast<DeviceTypeCode>(c));
    }
    return s;
  }();
  return devices;
}

}  // namespace vexor
