#include "ir/PlayConfig.h"

#include <gtest/gtest.h>

#include <functional>

namespace vexor {
namespace {

PlayConfig withMask(uint32_t mask, const std::function<void(PlayConfig&)>& edit = {}) {
  PlayConfig c;
  c.channelMask = mask;
  if (edit) edit(c);
  return c;
}

TEST(PlayConfigTest, PacksWord) {
  const struct {
    const char* what;
    PlayConfig config;
    uint32_t word;
  } cases[] = {
      {"default record, unset mask packs as 3", PlayConfig{}, 0x3},
      {"two channels", withMask(3), 0x3},
      {"rate 2", withMask(1, [](PlayConfig& c) { c.rate = 2; }), 0x9},
      {"hold: one channel, hold suppress, dummy bit",
       withMask(3, [](PlayConfig& c) { c.hold = true; }), 0x809F01},
      {"default rate", withMask(3, [](PlayConfig& c) { c.rate = -1; }), 0x400003},
      {"rate wider than its field", withMask(2, [](PlayConfig& c) { c.rate = 17; }), 0x6},
      {"four-channel mode", withMask(3, [](PlayConfig& c) { c.is4Channel = true; }), 0x300003},
      {"top fields, top bit set",
       withMask(3, [](PlayConfig& c) { c.markerBits = 5; c.trigger = 1; c.precompFlags = 2; }),
       0x95000003},
      {"marker bits wider than their field",
       withMask(3, [](PlayConfig& c) { c.markerBits = 0x13; }), 0x3000003},
      {"dummy keeps suppress", withMask(0, [](PlayConfig& c) { c.dummy = true; c.suppress = 5; }),
       0x800141},
      {"now is not packed", withMask(3, [](PlayConfig& c) { c.now = true; }), 0x3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.config.toWord(), c.word) << c.what;
  }
}

TEST(PlayConfigTest, InequalityIgnoresNowAndHoldWithoutExplicitRate) {
  const struct {
    int rate;
    std::function<void(PlayConfig&)> edit;
    bool differs;
  } cases[] = {
      {2, [](PlayConfig& c) { c.hold = true; }, true},
      {0, [](PlayConfig& c) { c.hold = true; }, false},
      {-1, [](PlayConfig& c) { c.hold = true; }, false},
      {2, [](PlayConfig& c) { c.now = true; }, false},
      {0, [](PlayConfig& c) { c.dummy = true; }, true},
      {0, [](PlayConfig& c) { c.suppress = 1; }, true},
      {0, [](PlayConfig& c) { c.precompFlags = 1; }, true},
      {0, [](PlayConfig& c) { c.channelMask = 1; }, true},
  };
  for (const auto& c : cases) {
    PlayConfig a;
    a.rate = c.rate;
    PlayConfig b = a;
    c.edit(b);
    EXPECT_EQ(a != b, c.differs) << "rate " << c.rate;
    EXPECT_EQ(b != a, c.differs) << "rate " << c.rate;
  }
}

}  // namespace
}  // namespace vexor
