#pragma once
// Instrument families. Values are single bits, so a set of families is a mask.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace vexor {

enum class DeviceFamily : uint32_t {
  None = 0,
  TOVA = 1,
  OSKA = 2,
  RENA = 4,
  BELTA = 8,
  KIRU = 16,
  DRAMO = 32,
  HWMOCK = 64,
  LUNDA = 128,
  NEVO = 256,
  TEMBRAL = 512,
  Unknown = 1024,  // a model outside the vocabulary
};

constexpr DeviceFamily operator|(DeviceFamily a, DeviceFamily b) {
  return static_cast<DeviceFamily>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

// The family of a model or family name: the family whose name begins the text.
// The empty text and "none" give None, "LUNDA", "LUNDAX2" and "LUNDAX4" LUNDA,
// "DEFAULT" TOVA. Never fails: any other text gives Unknown.
DeviceFamily toDeviceFamily(const std::string& name);
// A single family value as it is; any other number gives Unknown.
DeviceFamily toDeviceFamily(unsigned value);

// The family's name; "unknown" for Unknown and any value that is no family.
std::string toString(DeviceFamily family);
std::vector<std::string> toStrings(const std::vector<DeviceFamily>& families);
std::ostream& operator<<(std::ostream& os, DeviceFamily family);

// The single families of a mask in ascending order; any bit from 1024 upward
// adds Unknown once, last.
std::vector<DeviceFamily> expand(DeviceFamily mask);

// Whether a serial number lies in one of the family's serial ranges.
bool isTovaSerial(unsigned serial);
bool isOskaSerial(unsigned serial);
bool isRenaSerial(unsigned serial);
bool isBeltaSerial(unsigned serial);
bool isDramoSerial(unsigned serial);
bool isKiruSerial(unsigned serial);
bool isLundaSerial(unsigned serial);
bool isNevoSerial(unsigned serial);
bool isYrvelSerial(unsigned serial);  // the TEMBRAL family

}  // namespace vexor
