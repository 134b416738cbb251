/*
 * Checks DeviceTypeCode parsing and printing. Only exact, case-sensitive names parse, and each
 * code value from 1 to 30 survives printing followed by parsing. It also checks that allDevices
 * holds 29 codes starting at TOVA and ending at TEMBRAL.
 */
#include "device/DeviceTypeCode.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vexor {
namespace {

TEST(DeviceTypeCodeTest, ParsesExactNamesOnly) {
  const struct {
    const char* name;
    DeviceTypeCode code;
  } cases[] = {
      {"", DeviceTypeCode::None},
      {"none", DeviceTypeCode::None},
      {"unknown", DeviceTypeCode::Unknown},
      {"BELTA4", DeviceTypeCode::BELTA4},
      {"KIRUNX", DeviceTypeCode::KIRUNX},
      {"belta4", DeviceTypeCode::Unknown},   // letter case counts
      {"BELTA4 ", DeviceTypeCode::Unknown},  // no trimming
      {"NONE", DeviceTypeCode::Unknown},
      {"XYZ", DeviceTypeCode::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toDeviceTypeCode(c.name), c.code) << '"' << c.name << '"';
  }
}

TEST(DeviceTypeCodeTest, PrintedNamesRoundTrip) {
  EXPECT_EQ(toString(DeviceTypeCode::None), "");
  EXPECT_EQ(toString(DeviceTypeCode::Unknown), "unknown");
  EXPECT_EQ(toString(static_cast<DeviceTypeCode>(31)), "unknown");
  // Each value from 1 through 30 must parse back from its own printed name. 31 lies past that
  // range and prints as unknown.
  for (uint32_t c = 1; c <= 30; ++c) {
    const auto code = static_cast<DeviceTypeCode>(c);
    EXPECT_EQ(toDeviceTypeCode(toString(code)), code) << c;
  }
  std::ostringstream os;
  // The stream operator prints the same name that toString gives.
  os << DeviceTypeCode::OSKADV;
  EXPECT_EQ(os.str(), "OSKADV");
}

TEST(DeviceTypeCodeTest, AllDevicesSpansTovaToTembral) {
  const auto& all = allDevices();
  ASSERT_EQ(all.size(), 29u);
  EXPECT_EQ(*all.begin(), DeviceTypeCode::TOVA);
  EXPECT_EQ(*all.rbegin(), DeviceTypeCode::TEMBRAL);
}

}  // namespace
}  // namespace vexor
