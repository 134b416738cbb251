/*
 * Checks the static lookups and defaults of AWGCompilerConfig. It maps a device kind to its
 * display name and a code name back to a kind, and checks the error text for names it does not
 * know. It also checks the channel-grouping text, which only the Kaltor kind reports, and the
 * values a default-constructed config starts with. The table-driven tests loop over their cases
 * and tag each failure with its case, so one bad entry does not hide the others.
 */
#include "device/AWGCompilerConfig.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vexor {
namespace {

TEST(AWGCompilerConfigTest, DeviceTypeNames) {
  // The kind values are single bits. 0 and 3 are not among the listed bit values, so both must
  // give an empty name.
  const std::pair<uint32_t, const char*> cases[] = {
      {0, ""},         {1, "OSKATR"}, {2, "BELTA"},        {4, "OSKADV"},
      {8, "KIRUDV"},   {16, "KIRURB"}, {32, "KIRUNX (SG)"}, {3, ""},
  };
  for (const auto& [kind, text] : cases) {
    EXPECT_EQ(AWGCompilerConfig::getAwgDeviceTypeString(static_cast<AwgDeviceType>(kind)), text)
        << kind;
  }
}

TEST(AWGCompilerConfigTest, DeviceTypeFromCodeNameIgnoresCase) {
  // Lower-case, upper-case and mixed spellings all resolve, which shows the lookup ignores letter
  // case before it matches.
  const std::pair<const char*, AwgDeviceType> cases[] = {
      {"doravi", AwgDeviceType::Doravi},        {"KALTOR", AwgDeviceType::Kaltor},
      {"Pinvel", AwgDeviceType::Pinvel},        {"musaro_qa", AwgDeviceType::MusaroQa},
      {"musaro_SG", AwgDeviceType::MusaroSg},   {"MUSARO_QC_SG", AwgDeviceType::MusaroSgNx},
  };
  for (const auto& [name, kind] : cases) {
    EXPECT_EQ(AWGCompilerConfig::getAwgDeviceTypeFromString(name), kind) << name;
  }
}

TEST(AWGCompilerConfigTest, UnknownCodeNameKeepsTheGivenSpelling) {
  // A name that only starts with a known word, an empty name and a name with a trailing space are
  // all refused. The message quotes the input exactly as it was passed.
  for (const char* name : {"Musaro", "", "doravi "}) {
    try {
      (void)AWGCompilerConfig::getAwgDeviceTypeFromString(name);
      // This is reached only when no exception was thrown, and that counts as a failure.
      ADD_FAILURE() << "accepted '" << name << "'";
    } catch (const VXAWGCompilerException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("unknown target device '") + name + "'");
    }
  }
}

TEST(AWGCompilerConfigTest, ChannelGroupingModeOnlyForKaltor) {
  struct Case {
    AwgDeviceType kind;
    int32_t grouping;
    const char* text;
  };
  // On Kaltor, groupings 1, 2 and 4 print as 4x2, 2x4 and 1x8. Grouping 3, and any grouping on
  // another kind, gives empty text.
  const Case cases[] = {
      {AwgDeviceType::Kaltor, 1, "4x2"},   {AwgDeviceType::Kaltor, 2, "2x4"},
      {AwgDeviceType::Kaltor, 4, "1x8"},   {AwgDeviceType::Kaltor, 3, ""},
      {AwgDeviceType::MusaroSg, 2, ""},    {AwgDeviceType::Doravi, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    AWGCompilerConfig config;
    config.deviceType = c.kind;
    config.channelGrouping = c.grouping;
    EXPECT_EQ(config.getChannelGroupingModeString(), c.text);
  }
}

TEST(AWGCompilerConfigTest, DefaultsAreTheModuleRoadValues) {
  const AWGCompilerConfig config;
  // NaN never compares equal to itself, so only isnan can confirm the unset sample rate.
  EXPECT_TRUE(std::isnan(config.sampleRate));
  EXPECT_EQ(config.playChannels, 2);
  EXPECT_EQ(config.auxPlayChannels, 4);
  EXPECT_EQ(config.channelGrouping, 1);
  EXPECT_EQ(config.optimizerPasses, 255u);
  EXPECT_EQ(config.unrollLimit, 131072);
  EXPECT_FALSE(config.asmListDumpPath.has_value());
  EXPECT_EQ(config.waveCacheSize, 0);
}

}  // namespace
}  // namespace vexor
