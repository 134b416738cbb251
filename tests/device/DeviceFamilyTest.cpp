/*
 * Checks the DeviceFamily helpers. These name a family from a model name or a bit value, print
 * families, split a combined bit mask into single families, and test which serial-number range
 * belongs to each family.
 */
#include "device/DeviceFamily.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

TEST(DeviceFamilyTest, FamilyOfName) {
  // Any name starting with KIRU maps to KIRU, yet LUNDAX2 matches and LUNDAX3 does not, so only
  // some families accept a prefix. DEFAULT maps to TOVA. Only the empty string and lower-case none
  // give None, while NONE is Unknown.
  const struct {
    const char* name;
    DeviceFamily family;
  } cases[] = {
      {"KIRUNX", DeviceFamily::KIRU},  {"KIRU", DeviceFamily::KIRU},    {"KIRUXYZ", DeviceFamily::KIRU},
      {"BELTA8", DeviceFamily::BELTA}, {"TEMBRAL", DeviceFamily::TEMBRAL},
      {"LUNDAX2", DeviceFamily::LUNDA}, {"LUNDAX3", DeviceFamily::Unknown},  // exact names only
      {"DEFAULT", DeviceFamily::TOVA}, {"none", DeviceFamily::None},    {"", DeviceFamily::None},
      {"NONE", DeviceFamily::Unknown}, {"KIR", DeviceFamily::Unknown},  {"unknown", DeviceFamily::Unknown},
      {"XYZ", DeviceFamily::Unknown},  {"AAA", DeviceFamily::Unknown},  // before every family name
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toDeviceFamily(c.name), c.family) << '"' << c.name << '"';
  }
}

TEST(DeviceFamilyTest, FamilyOfNumberAndPrinting) {
  EXPECT_EQ(toDeviceFamily(0u), DeviceFamily::None);
  // 512 is a single family bit and maps to TEMBRAL. 3 sets two bits and 1024 has no family, so
  // both give Unknown.
  EXPECT_EQ(toDeviceFamily(512u), DeviceFamily::TEMBRAL);
  EXPECT_EQ(toDeviceFamily(3u), DeviceFamily::Unknown);
  EXPECT_EQ(toDeviceFamily(1024u), DeviceFamily::Unknown);
  EXPECT_EQ(toStrings({DeviceFamily::None, DeviceFamily::HWMOCK, static_cast<DeviceFamily>(3)}),
            (std::vector<std::string>{"", "HWMOCK", "unknown"}));
}

TEST(DeviceFamilyTest, ExpandSplitsMask) {
  using F = DeviceFamily;
  EXPECT_TRUE(expand(F::None).empty());
  EXPECT_EQ(expand(F::BELTA), (std::vector<F>{F::BELTA}));
  // 9 is bits 1 and 8, which give TOVA and BELTA in ascending bit order. A bit with no family,
  // such as 1024 in 1025, adds Unknown.
  EXPECT_EQ(expand(static_cast<F>(9)), (std::vector<F>{F::TOVA, F::BELTA}));
  EXPECT_EQ(expand(static_cast<F>(1025)), (std::vector<F>{F::TOVA, F::Unknown}));
  EXPECT_EQ(expand(static_cast<F>(4096)), (std::vector<F>{F::Unknown}));
}

TEST(DeviceFamilyTest, SerialRangeBounds) {
  // 1999 is the last TOVA serial and 2000 the first OSKA serial. OSKA runs through 21999, and
  // YRVEL includes 24000 but not 26000.
  EXPECT_TRUE(isTovaSerial(1999));
  EXPECT_FALSE(isTovaSerial(2000));
  EXPECT_TRUE(isOskaSerial(2000));
  EXPECT_TRUE(isOskaSerial(21999));
  EXPECT_TRUE(isYrvelSerial(24000));
  EXPECT_FALSE(isYrvelSerial(26000));
  for (bool (*predicate)(unsigned) : {isTovaSerial, isOskaSerial, isRenaSerial, isBeltaSerial, isDramoSerial,
                                      isKiruSerial, isLundaSerial, isNevoSerial, isYrvelSerial}) {
    // 14000 falls in a gap between the ranges, so every family predicate must reject it.
    EXPECT_FALSE(predicate(14000));  // belongs to no family
  }
}

}  // namespace
}  // namespace vexor
