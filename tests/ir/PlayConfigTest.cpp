/*
 * Tests PlayConfig's three outward forms: the packed word from toWord, the != comparison, and the
 * JSON round trip through toJson and fromJson. Every config starts as a default record with a mask
 * set by withMask, then gets its other fields from a lambda. Table rows carry a label or rate that
 * is streamed into any failure message. fromJson errors arrive as boost::system::system_error, and
 * the tests match the text of the error code's message.
 */
#include "ir/PlayConfig.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vexor {
namespace {

// An empty std::function is skipped, so withMask(3) changes nothing but the mask.
PlayConfig withMask(uint32_t mask, const std::function<void(PlayConfig&)>& edit = {}) {
  PlayConfig c;
  c.channelMask = mask;
  if (edit) edit(c);
  return c;
}

TEST(PlayConfigTest, PacksWord) {
  // The expected words show that now never reaches the word, and what of an over-wide rate (17) or
  // markerBits (0x13) survives packing.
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
  // Each row sets a rate on a, copies a to b and edits only b; hold makes them differ only with
  // rate 2, not with 0 or -1, and now never does.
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
    // Both orders are checked so that a one-sided comparison would fail.
    EXPECT_EQ(b != a, c.differs) << "rate " << c.rate;
  }
}

TEST(PlayConfigTest, JsonKeysInFieldOrderAndBack) {
  PlayConfig c = withMask(3, [](PlayConfig& c) {
    c.rate = -1;
    c.suppress = 7;
    c.is4Channel = true;
    c.markerBits = 2;
    c.trigger = 1;
    c.precompFlags = 0xFFFFFFFF;
    c.hold = true;
  });
  // The expected text fixes the keys in field order; precompFlags 0xFFFFFFFF prints as 4294967295,
  // an unsigned value.
  EXPECT_EQ(boost::json::serialize(c.toJson()),
            R"({"channelMask":3,"rate":-1,"suppress":7,"is4Channel":true,"markerBits":2,)"
            R"("trigger":1,"precompFlags":4294967295,"now":false,"hold":true,"dummy":false})");
  // The configs are compared as JSON because != ignores now, and ignores hold unless the rate is
  // explicit.
  const PlayConfig back = PlayConfig::fromJson(c.toJson());
  EXPECT_EQ(back.toJson(), c.toJson());
}

// The keys and the kinds each one takes; "rate" keeps the low 32 bits of a
// wider integer, the unsigned fields take integral doubles.
TEST(PlayConfigTest, FromJsonChecksEveryKey) {
  const std::string base =
      R"({"channelMask":3,"rate":RATE,"suppress":0,"is4Channel":false,"markerBits":0,)"
      R"("trigger":0,"precompFlags":PRECOMP,"now":NOW,"hold":false,"dummy":false})";
  // Each find must hit, so base has to keep RATE, PRECOMP and NOW exactly once.
  const auto read = [&](std::string rate, std::string precomp, std::string now) {
    std::string text = base;
    text.replace(text.find("RATE"), 4, rate);
    text.replace(text.find("PRECOMP"), 7, precomp);
    text.replace(text.find("NOW"), 3, now);
    return PlayConfig::fromJson(boost::json::parse(text));
  };
  // 3000000000 - 4294967296 = -1294967296, the low 32 bits read as signed.
  EXPECT_EQ(read("3000000000", "0", "false").rate, -1294967296);
  EXPECT_EQ(read("1", "2.0", "false").precompFlags, 2u);
  // 4294967298 - 4294967296 = 2, so precompFlags keeps its low 32 bits too.
  EXPECT_EQ(read("1", "4294967298", "false").precompFlags, 2u);
  // Each row breaks one key: a number for now, 1.0 for rate, -1 or 0.5 for the unsigned
  // precompFlags, or a quoted "0".
  const struct {
    std::string rate, precomp, now;
    const char* message;
  } failures[] = {
      {"1", "0", "1", "value is not boolean"},
      {"1.0", "0", "true", "value is not a std::int64_t number"},
      {"1", "-1", "true", "not exact"},
      {"1", "0.5", "true", "not exact"},
      {"1", "\"0\"", "true", "not a number"},
  };
  for (const auto& f : failures) {
    try {
      read(f.rate, f.precomp, f.now);
      // Reaching this line means read did not throw, so the row fails with its expected message.
      ADD_FAILURE() << f.message;
    } catch (const boost::system::system_error& e) {
      EXPECT_EQ(e.code().message(), f.message);
    }
  }
  try {
    // Only now is given, so fromJson fails on a missing key with "out of range".
    PlayConfig::fromJson(boost::json::parse(R"({"now":true})"));
    ADD_FAILURE();
  } catch (const boost::system::system_error& e) {
    EXPECT_EQ(e.code().message(), "out of range");
  }
}

}  // namespace
}  // namespace vexor
