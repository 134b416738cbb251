#pragma once
// The instrument models known to the device vocabulary.

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>

namespace vexor {

// The model code of an instrument. Enumerators are named after the model's
// printed name.
enum class DeviceTypeCode : uint32_t {
  None = 0,
  TOVA = 1,
  TOVATR = 2,
  TOVAKM = 3,
  OSKA = 4,
  OSKATR = 5,
  OSKAEO = 6,
  OSKADV = 7,
  OSKAPN = 8,
  RENA = 9,
  RENATR = 10,
  RENAPN = 11,
  BELTA = 12,
  BELTA4 = 13,
  BELTA8 = 14,
  KIRU = 15,
  KIRUDV2 = 16,
  KIRUDV4 = 17,
  KIRURB4 = 18,
  KIRURB8 = 19,
  KIRUNX = 20,
  KIRUTR = 21,
  DRAMO = 22,
  LUNDA = 23,
  LUNDAX2 = 24,
  LUNDAX4 = 25,
  NEVO = 26,
  NEVOTR = 27,
  HWMOCK = 28,
  TEMBRAL = 29,
  Unknown = 30,  // a model outside the vocabulary
};

// The printed name: the empty text for None, "unknown" for Unknown and for any
// value outside the enumeration.
std::string toString(DeviceTypeCode code);
std::ostream& operator<<(std::ostream& os, DeviceTypeCode code);

// Exact, case-sensitive lookup of a printed name ("none" and the empty text
// give None). Never fails: any other text gives Unknown.
DeviceTypeCode toDeviceTypeCode(const std::string& name);

// Every model code from TOVA to TEMBRAL, ascending.
const std::set<DeviceTypeCode>& allDevices();

}  // namespace vexor
