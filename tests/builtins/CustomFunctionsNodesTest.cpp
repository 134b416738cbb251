#include "builtins/CustomFunctions.h"

#include "BuiltinTable.h"
#include "device/NodeMapData.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vexor::testing {
namespace {

using Arguments = CustomFunctions::Arguments;
using Lines = std::vector<std::string>;
using Modes = std::set<AccessMode>;

// --- Node lookup and the record of accessed nodes ----------------------------

TEST(CustomFunctionsNodesTest, LookupFindsExactKeysOnly) {
  BuiltinTable t(AwgDeviceType::Kaltor);
  const NodeMapItem reset = t.table->lookupNode("oscs/phasereset");
  EXPECT_EQ(reset.kind(), 0);
  EXPECT_TRUE(reset.hasFastAddress());
  EXPECT_EQ(reset.fastAddress(), 136u);
  for (const char* path : {"OSCS/phasereset", "oscs/phasereset/", "/0/oscs/phasereset", ""}) {
    EXPECT_EQ(BuiltinTable::failure([&] { t.table->lookupNode(path); }),
              std::string("node '") + path + "' doesn't exist @0");
  }
  BuiltinTable musaro(AwgDeviceType::MusaroSgNx);  // shares the map of core kind 16
  EXPECT_EQ(musaro.table->lookupNode("sgchannels/0/sines/0/phaseshift").kind(), 5);
}

// A node keeps the position of its first access and gathers the modes of
// every access.
TEST(CustomFunctionsNodesTest, AccessesAreRecordedOnceInOrderWithTheirModes) {
  BuiltinTable t(AwgDeviceType::Kaltor);
  const NodeMapItem reset = t.table->lookupNode("oscs/phasereset");
  const NodeMapItem phase = t.table->lookupNode("sines/1/phaseshift");
  t.table->addNodeAccess(phase, AccessMode::custom);
  t.table->addNodeAccess(reset, AccessMode::direct);
  t.table->addNodeAccess(phase, AccessMode::soft);
  t.table->addNodeAccess(phase, AccessMode::custom);
  ASSERT_EQ(t.table->getNodeAccessList().size(), 2u);
  EXPECT_EQ(t.table->getNodeAccessList()[0], phase);
  EXPECT_EQ(t.table->getNodeAccessList()[1], reset);
  EXPECT_EQ(t.table->getNodeAccessModes().at(phase), (Modes{AccessMode::soft, AccessMode::custom}));
  EXPECT_EQ(t.table->getNodeAccessModes().at(reset), (Modes{AccessMode::direct}));
}

}  // namespace
}  // namespace vexor::testing
