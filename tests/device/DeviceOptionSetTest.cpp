/*
 * Checks DeviceOptionSet, which stores the options a device carries together with its family.
 * toDeviceOptions drops names it cannot parse and merges duplicates. Iteration follows a fixed
 * display order, equality compares only the options, and toString prints each option under the
 * name the given family uses.
 */
#include "device/DeviceOptionSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexor {
namespace {

std::vector<DeviceOption> inOrder(const DeviceOptionSet& set) { return {set.begin(), set.end()}; }

TEST(DeviceOptionSetTest, SkipsUnknownNamesAndIteratesByDisplayName) {
  // XYZ, the empty name and lower-case me are dropped and the second ME merges with the first,
  // leaving 4 options. Iteration puts 10G before the lettered names.
  const DeviceOptionSet set =
      toDeviceOptions({"ME", "XYZ", "", "ME", "AWG", "me", "10G", "MOD"}, DeviceFamily::BELTA);
  EXPECT_EQ(set.size(), 4u);
  EXPECT_EQ(set.family(), DeviceFamily::BELTA);
  EXPECT_TRUE(set.contains(DeviceOption::ME));
  EXPECT_FALSE(set.contains(DeviceOption::MD));
  EXPECT_EQ(inOrder(set),
            (std::vector<DeviceOption>{DeviceOption::TenG, DeviceOption::AWG, DeviceOption::ME, DeviceOption::MOD}));
}

TEST(DeviceOptionSetTest, EqualityIgnoresFamily) {
  // The repeated RT counts once, which is why the size is 2.
  const DeviceOptionSet tova({DeviceOption::RT, DeviceOption::RENA, DeviceOption::RT}, DeviceFamily::TOVA);
  const DeviceOptionSet oska({DeviceOption::RENA, DeviceOption::RT}, DeviceFamily::OSKA);
  EXPECT_EQ(tova.size(), 2u);
  EXPECT_TRUE(tova == oska);
  EXPECT_FALSE(tova == DeviceOptionSet(DeviceFamily::TOVA));
}

TEST(DeviceOptionSetTest, PrintsInSetOrderWithGivenFamily) {
  DeviceOptionSet set(DeviceFamily::TOVA);
  EXPECT_EQ(toString(set, DeviceFamily::TOVA, ", "), "");
  set.insert(DeviceOption::RT);
  set.insert(DeviceOption::RENA);
  set.insert(DeviceOption::RENA);
  EXPECT_EQ(set.size(), 2u);
  // Under TOVA, RENA and RT print with a K suffix, so the same set prints differently for each
  // family.
  EXPECT_EQ(toString(set, DeviceFamily::TOVA, ", "), "RENAK, RTK");
  EXPECT_EQ(toString(set, DeviceFamily::OSKA, ", "), "RENA, RT");
}

}  // namespace
}  // namespace vexor
