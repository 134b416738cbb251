// The virtual-register map of the kaltor core (kind 2).

#include "device/NodeMap.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <optional>

using namespace vexor;

namespace {

// These are the value kinds used by the kaltor entries: 32-bit integer, float, frequency and
// phase.
constexpr int32_t I32 = 0, F32 = 2, FREQ = 4, PHASE = 5;

// When fast is unset, the item must report no fast address and read 0 from fastAddress().
struct Entry {
  const char* path;
  const char* name;
  std::vector<int32_t> index;
  int32_t kind;
  std::optional<uint32_t> fast = std::nullopt;
};

}  // namespace

// Oscillator fast addresses step by 8 per oscillator (10 × 8 = 0x50, 15 × 8 = 0x78). An odd sine's
// register sits 0xC above the matching even one, for example 0xA0 against 0xAC.
TEST(NodeMapKaltorTest, FamiliesFollowTheirRules) {
  const auto map = GetNodeMap<AwgDeviceType::Kaltor>::get();
  const Entry entries[] = {
      {"sines/0/enables/0", "SINEENABLE", {0, 0}, I32},
      {"sines/3/enables/1", "SINEENABLE", {3, 1}, I32},
      {"sines/7/amplitudes/1", "SINEAMPL", {7, 1}, F32},
      {"awgs/0/outputs/0/gains/0", "AWGOUTGAIN", {0, 0, 0}, F32},
      {"awgs/3/outputs/1/gains/1", "AWGOUTGAIN", {3, 1, 1}, F32},
      {"awgs/2/outputs/0/modulation/carriers/2/harmonic", "AWGMODHARM", {2, 0, 2}, I32},
      {"awgs/1/outputs/1/modulation/carriers/0/oscselect", "AWGMODOSCSEL", {1, 1, 0}, I32},
      {"awgs/3/outputs/1/modulation/carriers/3/phaseshift", "AWGMODPHASE", {3, 1, 3}, F32},
      {"oscs/0/freq", "OSCFREQ", {0}, FREQ, 0x00},
      {"oscs/10/freq", "OSCFREQ", {10}, FREQ, 0x50},
      {"oscs/15/freq", "OSCFREQ", {15}, FREQ, 0x78},
      {"oscs/phasereset", "OSCPHASERST", {}, I32, 0x88},
      // Even sines share one fast register set, odd sines the other.
      {"sines/0/oscselect", "SINEOSCSEL", {0}, I32, 0x9C},
      {"sines/2/oscselect", "SINEOSCSEL", {2}, I32, 0x9C},
      {"sines/1/phaseshift", "SINEPHASE", {1}, PHASE, 0xAC},
      {"sines/6/phaseshift", "SINEPHASE", {6}, PHASE, 0xA0},
      {"sines/4/harmonic", "SINEHARM", {4}, I32, 0xA4},
      {"sines/7/harmonic", "SINEHARM", {7}, I32, 0xB0},
      {"_/dios/0/output", "DIOOUTPUT", {0}, I32},
  };
  for (const Entry& e : entries) {
    const auto item = map->retrieve(e.path);
    // ASSERT ends the test at the first missing path, because the lines after it dereference the
    // item.
    ASSERT_TRUE(item) << e.path;
    const auto* target = dynamic_cast<const VirtAddrNodeMapData*>(&item->target());
    ASSERT_NE(target, nullptr) << e.path;
    EXPECT_EQ(target->name(), e.name) << e.path;
    EXPECT_EQ(target->index(), e.index) << e.path;
    EXPECT_EQ(item->kind(), e.kind) << e.path;
    EXPECT_EQ(item->hasFastAddress(), e.fast.has_value()) << e.path;
    EXPECT_EQ(item->fastAddress(), e.fast.value_or(0)) << e.path;
  }
  // The fast address 0x88 of this node is left out of its JSON.
  EXPECT_EQ(boost::json::serialize(map->retrieve("oscs/phasereset")->toJson()),
            R"({"name":"OSCPHASERST","index":[],"size":1})");
}

// Each path lies one step past a family's range: oscillators 0–15, sines 0–7, enables 0–1, awgs
// 0–3, outputs 0–1 and carriers 0–3. Also absent are dios without the "_/" prefix and an index
// written with a leading zero.
TEST(NodeMapKaltorTest, PathsPastAFamilyAreAbsent) {
  const auto map = GetNodeMap<AwgDeviceType::Kaltor>::get();
  for (const char* path : {"oscs/16/freq", "sines/8/oscselect", "sines/8/enables/0", "sines/0/enables/2",
                           "awgs/0/outputs/0/gains/2", "awgs/4/outputs/0/gains/0",
                           "awgs/0/outputs/2/gains/0", "awgs/0/outputs/0/modulation/carriers/4/harmonic",
                           "dios/0/output", "oscs/010/freq"}) {
    EXPECT_FALSE(map->retrieve(path)) << path;
  }
}
