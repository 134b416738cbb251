// The direct-address maps of the doravi core (kind 1) and the pinvel core
// (kind 4).

#include "device/NodeMap.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vexor;

namespace {

// These are the kind codes compared with item->kind(). Here FREQ appears only on oscillator
// frequencies.
constexpr int32_t I32 = 0, I64 = 1, F32 = 2, F64 = 3, FREQ = 4;

// Leaving fast empty requires the item to report no fast address and a fast address of 0.
struct Entry {
  const char* path;
  uint32_t address;
  int32_t kind;
  std::optional<uint32_t> fast = std::nullopt;
};

// Each path must exist and point at a direct-address target, since dynamic_cast gives null for any
// other target type. Its address, kind and fast address must also match. A failed ASSERT returns
// from the helper, so the first missing path skips the remaining entries.
void expectEntries(const NodeMap& map, std::initializer_list<Entry> entries) {
  for (const Entry& e : entries) {
    const auto item = map.retrieve(e.path);
    ASSERT_TRUE(item) << e.path;
    const auto* target = dynamic_cast<const DirectAddrNodeMapData*>(&item->target());
    ASSERT_NE(target, nullptr) << e.path;
    EXPECT_EQ(target->address(), e.address) << e.path;
    EXPECT_EQ(item->kind(), e.kind) << e.path;
    EXPECT_EQ(item->hasFastAddress(), e.fast.has_value()) << e.path;
    EXPECT_EQ(item->fastAddress(), e.fast.value_or(0)) << e.path;
  }
}

// Each path in the list must have no entry in the map.
void expectAbsent(const NodeMap& map, std::initializer_list<const char*> paths) {
  for (const char* path : paths) {
    EXPECT_FALSE(map.retrieve(path)) << path;
  }
}

}  // namespace

// First, last and a middle entry of each block, by the block's strides.
TEST(NodeMapDoraviTest, BlocksFollowTheirAddressRules) {
  const auto map = GetNodeMap<AwgDeviceType::Doravi>::get();
  // Oscillators are 8 apart (0x1400 + 7 × 8 = 0x1438), and their fast address follows the same
  // offset. Demodulators are 0x80 apart (0x1510 + 7 × 0x80 = 0x1890), while their fast addresses
  // step by 4 (0x40 to 0x5C). Aux outputs are 0x40 apart (0xD700 to 0xD7C0 for index 3).
  expectEntries(*map, {
      {"oscs/0/freq", 0x1400, FREQ, 0x00},
      {"oscs/7/freq", 0x1438, FREQ, 0x38},
      {"demods/0/adcselect", 0x1500, I32},
      {"demods/5/rate", 0x178C, F32},
      {"demods/0/oscselect", 0x1510, I32, 0x30000040},
      {"demods/7/oscselect", 0x1890, I32, 0x3000005C},
      {"demods/3/phaseshift", 0x1698, I32, 0x3000014C},
      {"demods/7/enable", 0x18A8, I32},
      {"scopes/0/enable", 0x1A00, I32},
      {"scopes/0/channels/1/bwlimit", 0x1A34, I32},
      {"scopes/0/channels/1/limitupper", 0x1AB0, F32},
      {"sigins/0/ac", 0x1D04, I32},
      {"sigins/1/scaling", 0x1DC4, F32},
      {"sigouts/0/on", 0x1E00, I32},
      {"sigouts/1/offset", 0x1E70, F32},
      {"sigouts/0/enables/0", 0x2000, I32},
      {"sigouts/1/enables/7", 0x2078, I32},
      {"sigouts/1/amplitudes/7", 0x207C, F32},
      {"mods/0/enable", 0x2200, I32},
      {"mods/0/sidebands/1/phaseshift", 0x2274, F32},
      {"mods/1/sidebands/1/enable", 0x2380, I32},
      {"mods/1/sideband1_gain", 0x238C, F32},
      {"boxcars/0/enable", 0x4200, I32},
      {"boxcars/1/windowsize", 0x42BC, F32},
      {"outputpwas/1/samplecount", 0x43A0, I64},
      {"outputpwas/1/status", 0x43B0, I32},
      {"inputpwas/0/enable", 0x4400, I32},
      {"inputpwas/1/samplecount", 0x44A0, I64},
      {"inputpwas/1/holdoff", 0x44A8, F32},
      {"pids/0/enable", 0x4800, I32},
      {"pids/3/center", 0x4B74, F64},
      {"pids/3/pll/automode", 0x4B94, I32},
      {"awgs/0/enable", 0x5000, I32},
      {"awgs/0/userregs/15", 0x509C, I32},
      {"awgs/0/triggers/1/gate/inputselect", 0x5268, I32},
      {"awgs/0/auxtriggers/1/state", 0x531C, I32},
      {"awgs/0/outputs/0/amplitude", 0x5500, F32},
      {"awgs/0/outputs/1/mode", 0x5544, I32},
      {"auxouts/0/preoffset", 0xD700, F64},
      {"auxouts/3/preoffset", 0xD7C0, F64},
      {"auxouts/3/demodselect", 0xD7F8, I32},
      {"triggers/in/0/imp50", 0xD900, I32},
      {"triggers/in/2/level", 0xD944, I32},
      {"triggers/in/3/dcc_fedge", 0xD970, I32},
      {"triggers/out/0/srcsel", 0xDA00, I32},
      {"triggers/out/3/delay", 0xDA74, F32},
      {"aucarts/0/mode", 0xE800, I32},
      {"aucarts/1/ops/1/scale", 0xE86C, F32},
      {"aupolars/0/reserved1", 0xEA0C, I32},
      {"aupolars/1/ops/0/coeff", 0xEA58, I32},
      {"aupolars/1/flags", 0xEA74, I32},
      {"scopes/0/stream/enables/0", 0xEC00, I32},
      {"scopes/0/stream/enables/1", 0xEC04, I32},
      {"scopes/0/stream/rate", 0xEC08, I32},
      {"_/dios/0/output", 0x1C0C, I32},
  });
}

TEST(NodeMapDoraviTest, PathsPastABlockAreAbsent) {
  const auto map = GetNodeMap<AwgDeviceType::Doravi>::get();
  // These are indices one past each block's last entry, a second AWG or scope, dios without the _/
  // prefix and a path only the pinvel map has.
  expectAbsent(*map, {"oscs/8/freq", "demods/8/enable", "awgs/0/userregs/16", "awgs/0/triggers/2/level",
                      "sigouts/2/on", "sigouts/0/enables/8", "awgs/1/enable", "scopes/1/enable",
                      "scopes/0/channels/2/inputselect", "mods/0/sidebands/2/mode", "dios/0/output",
                      "qas/0/integration/length"});
}

TEST(NodeMapDoraviTest, PinvelMapIsADoraviSubsetPlusIntegrationLength) {
  const auto doravi = GetNodeMap<AwgDeviceType::Doravi>::get();
  const auto pinvel = GetNodeMap<AwgDeviceType::Pinvel>::get();
  std::size_t shared = 0;
  // The map iterates as path and item pairs, so every pinvel entry is visited once.
  for (const auto& [path, item] : *pinvel) {
    if (path == "qas/0/integration/length") {
      continue;
    }
    const auto same = doravi->retrieve(path);
    ASSERT_TRUE(same) << path;
    EXPECT_TRUE(*same == item) << path;
    ++shared;
  }
  // 208 paths are shared with Doravi, so adding or removing any pinvel entry other than the
  // integration length changes this count.
  EXPECT_EQ(shared, 208u);
  // The integration length is the only pinvel-only entry, with fast address 0x34. The shared
  // entries keep their Doravi addresses.
  expectEntries(*pinvel, {{"qas/0/integration/length", 0x673C, I32, 0x34},
                          {"oscs/0/freq", 0x1400, FREQ, 0x00},
                          {"awgs/0/userregs/15", 0x509C, I32},
                          {"sigouts/1/amplitudes/7", 0x207C, F32}});
  // Blocks the pinvel core lacks, and oscillators past the first.
  expectAbsent(*pinvel, {"oscs/1/freq", "demods/0/adcselect", "mods/0/enable", "pids/0/enable",
                         "boxcars/0/enable", "aucarts/0/mode", "_/dios/0/output",
                         "qas/0/integration/enable", "awgs/0/userregs/16", "scopes/1/enable"});
}
