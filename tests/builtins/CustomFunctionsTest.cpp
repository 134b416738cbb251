#include "builtins/CustomFunctions.h"

#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommands.h"
#include "eval/StaticResources.h"
#include "waveforms/WavetableFront.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

TEST(CustomFunctionsTest, StartsWithoutScopeOrNodesAndTakesTheStaticScope) {
  AWGCompilerConfig config;
  config.deviceType = AwgDeviceType::MusaroSg;
  const DeviceConstants constants = getDeviceConstants(config.deviceType);
  auto wavetable = std::make_shared<WavetableFront>(constants, 0, 0, boost::filesystem::path());
  auto commands = std::make_shared<AsmCommands>(config, wavetable, nullptr);
  CustomFunctions table(config, constants, wavetable, nullptr, commands, nullptr);
  EXPECT_FALSE(table.getStaticResources());
  EXPECT_TRUE(table.getNodeAccessList().empty());
  EXPECT_TRUE(table.getNodeAccessModes().empty());

  auto statics = std::make_shared<StaticResources>(nullptr);
  table.setStaticResources(statics);
  EXPECT_EQ(table.getStaticResources(), statics);
}

}  // namespace
}  // namespace vexor
