// The virtual-register maps of the musaro QA core (kind 8) and SG core (kind
// 16, shared by kind 32).

#include "device/NodeMap.h"

#include <gtest/gtest.h>

using namespace vexor;

namespace {

// These are the only value kinds present in the musaro maps: frequency and phase.
constexpr int32_t FREQ = 4, PHASE = 5;

// There is no fast field, because every musaro entry is expected to lack a fast address.
struct Entry {
  const char* path;
  const char* name;
  std::vector<int32_t> index;
  int32_t kind;
};

// An ASSERT failure here returns only from this helper, so the rest of the list is skipped but the
// calling test carries on.
void expectEntries(const NodeMap& map, std::initializer_list<Entry> entries) {
  for (const Entry& e : entries) {
    const auto item = map.retrieve(e.path);
    ASSERT_TRUE(item) << e.path;
    const auto* target = dynamic_cast<const VirtAddrNodeMapData*>(&item->target());
    ASSERT_NE(target, nullptr) << e.path;
    EXPECT_EQ(target->name(), e.name) << e.path;
    EXPECT_EQ(target->index(), e.index) << e.path;
    EXPECT_EQ(item->kind(), e.kind) << e.path;
    EXPECT_FALSE(item->hasFastAddress()) << e.path;
  }
}

}  // namespace

// Four channels with a single oscillator each, so oscillator 1 and channel 4 are both absent.
TEST(NodeMapMusaroTest, QaMapHoldsTheChannelOscillators) {
  const auto map = GetNodeMap<AwgDeviceType::MusaroQa>::get();
  expectEntries(*map, {{"qachannels/0/oscs/0/freq", "QAOSCFREQ", {0, 0}, FREQ},
                       {"qachannels/3/oscs/0/freq", "QAOSCFREQ", {3, 0}, FREQ}});
  for (const char* path : {"qachannels/0/oscs/1/freq", "qachannels/4/oscs/0/freq"}) {
    EXPECT_FALSE(map->retrieve(path)) << path;
  }
}

// Eight channels with eight oscillators each, and only sine 0 per channel has a phase entry.
TEST(NodeMapMusaroTest, SgMapHoldsOscillatorsAndSinePhases) {
  const auto map = GetNodeMap<AwgDeviceType::MusaroSg>::get();
  expectEntries(*map, {{"sgchannels/0/oscs/0/freq", "SGOSCFREQ", {0, 0}, FREQ},
                       {"sgchannels/3/oscs/5/freq", "SGOSCFREQ", {3, 5}, FREQ},
                       {"sgchannels/7/oscs/7/freq", "SGOSCFREQ", {7, 7}, FREQ},
                       {"sgchannels/0/sines/0/phaseshift", "SGSINEPHASE", {0, 0}, PHASE},
                       {"sgchannels/5/sines/0/phaseshift", "SGSINEPHASE", {5, 0}, PHASE}});
  for (const char* path : {"sgchannels/0/oscs/8/freq", "sgchannels/8/oscs/0/freq",
                           "sgchannels/5/sines/1/phaseshift"}) {
    EXPECT_FALSE(map->retrieve(path)) << path;
  }
}

// Iterating a NodeMap yields (path, item) pairs. The check runs in both directions so that neither
// map holds a path of the other.
TEST(NodeMapMusaroTest, QaAndSgMapsShareNoPath) {
  const auto qa = GetNodeMap<AwgDeviceType::MusaroQa>::get();
  const auto sg = GetNodeMap<AwgDeviceType::MusaroSg>::get();
  for (const auto& [path, item] : *qa) {
    EXPECT_FALSE(sg->retrieve(path)) << path;
  }
  for (const auto& [path, item] : *sg) {
    EXPECT_FALSE(qa->retrieve(path)) << path;
  }
}
