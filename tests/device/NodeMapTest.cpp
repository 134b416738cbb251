/*
 * Tests NodeMap as a whole. The tests cover the number of entries per core kind, each broken down
 * by value kind, fast address and direct target. They cover map selection through nodeMapFor and
 * GetNodeMap, exact path lookup and the independence of separately obtained maps. They also cover
 * the static conversions toFrequency, toPhase and pauPoffIwrap, using worked boundary values.
 */
#include "device/NodeMap.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using namespace vexor;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Counts every entry, the entries of each value kind, those with a fast address and those whose
// target is a direct address.
struct Census {
  std::size_t total = 0;
  std::array<std::size_t, 6> perKind{};
  std::size_t fast = 0;
  std::size_t direct = 0;
};

Census censusOf(const NodeMap& map) {
  Census c;
  for (const auto& [path, item] : map) {
    ++c.total;
    // at() throws if an entry's kind falls outside 0–5, which fails the test rather than writing
    // past the array.
    ++c.perKind.at(static_cast<std::size_t>(item.kind()));
    c.fast += item.hasFastAddress() ? 1 : 0;
    c.direct += dynamic_cast<const DirectAddrNodeMapData*>(&item.target()) != nullptr ? 1 : 0;
  }
  return c;
}

}  // namespace

// Each per-kind row sums to its total, for example Doravi 376 + 4 + 170 + 8 + 8 = 566. Direct is
// all-or-nothing: either every entry of a core has a direct target or none does.
TEST(NodeMapTest, EachCoreKindHasItsEntryCounts) {
  const struct {
    AwgDeviceType kind;
    std::size_t total;
    std::array<std::size_t, 6> perKind;  // Int32, Int64, Float, Double, Frequency, Phase
    std::size_t fast;
    bool direct;
  } cases[] = {
      {AwgDeviceType::Doravi, 566, {376, 4, 170, 8, 8, 0}, 24, true},
      {AwgDeviceType::Kaltor, 186, {98, 0, 64, 0, 16, 8}, 41, false},
      {AwgDeviceType::Pinvel, 209, {144, 0, 60, 4, 1, 0}, 2, true},
      {AwgDeviceType::MusaroQa, 4, {0, 0, 0, 0, 4, 0}, 0, false},
      {AwgDeviceType::MusaroSg, 72, {0, 0, 0, 0, 64, 8}, 0, false},
      {AwgDeviceType::MusaroSgNx, 72, {0, 0, 0, 0, 64, 8}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "core kind " << static_cast<int>(c.kind));
    const auto map = nodeMapFor(c.kind);
    ASSERT_NE(map, nullptr);
    const Census census = censusOf(*map);
    const auto kind = static_cast<int>(c.kind);
    EXPECT_EQ(map->size(), c.total) << "core kind " << kind;
    EXPECT_EQ(census.perKind, c.perKind) << "core kind " << kind;
    EXPECT_EQ(census.fast, c.fast) << "core kind " << kind;
    EXPECT_EQ(census.direct, c.direct ? c.total : 0) << "core kind " << kind;
  }
}

// No device gives no map. MusaroSgNx gets a map equal, entry by entry, to the MusaroSg one.
TEST(NodeMapTest, CoreKindSelectsItsMap) {
  EXPECT_EQ(nodeMapFor(AwgDeviceType::None), nullptr);
  const auto sg = GetNodeMap<AwgDeviceType::MusaroSg>::get();
  const auto sgNx = nodeMapFor(AwgDeviceType::MusaroSgNx);
  ASSERT_EQ(sgNx->size(), sg->size());
  for (const auto& [path, item] : *sg) {
    const auto found = sgNx->retrieve(path);
    ASSERT_TRUE(found) << path;
    EXPECT_TRUE(*found == item) << path;
  }
}

// Lookup does no normalising: a leading or trailing slash, upper case, an index with a leading
// zero and the empty path all miss.
TEST(NodeMapTest, RetrieveMatchesPathsExactly) {
  const auto map = GetNodeMap<AwgDeviceType::Doravi>::get();
  const auto item = map->retrieve("oscs/0/freq");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->kind(), static_cast<int32_t>(NodeValueKind::Frequency));
  EXPECT_EQ(dynamic_cast<const DirectAddrNodeMapData&>(item->target()).address(), 0x1400u);
  EXPECT_TRUE(item->hasFastAddress());
  EXPECT_EQ(item->fastAddress(), 0u);
  for (const char* path : {"/oscs/0/freq", "OSCS/0/FREQ", "oscs/0/freq/", "oscs/00/freq", ""}) {
    EXPECT_FALSE(map->retrieve(path)) << path;
  }
}

// Each get() builds its own map: the items compare equal but live at different addresses.
TEST(NodeMapTest, MapsAreIndependentCopies) {
  const auto first = GetNodeMap<AwgDeviceType::Kaltor>::get();
  const auto second = GetNodeMap<AwgDeviceType::Kaltor>::get();
  const auto a = first->retrieve("oscs/phasereset");
  const auto b = second->retrieve("oscs/phasereset");
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(*a == *b);
  EXPECT_NE(&first->begin()->second.target(), &second->begin()->second.target());
}

// The result is frequency / clock × 2^48, truncated toward zero. For example, 1e6 / 1.8e9 × 2^48 =
// 156374987061.47 becomes 156374987061, and the last case gives 2^63 − 1024.
TEST(NodeMapTest, ToFrequencyScalesByTwoToThe48PerClock) {
  const struct {
    double frequency;
    double clock;
    int64_t expected;
  } cases[] = {
      {0.0, 1.8e9, 0},
      {1.8e9, 1.8e9, int64_t{1} << 48},
      {1e6, 1.8e9, 156374987061},
      {-1e6, 1.8e9, -156374987061},
      {-1.0, 3.0, -93824992236885},  // truncated toward zero
      {-std::ldexp(1.0, 62), std::ldexp(1.0, 47), std::numeric_limits<int64_t>::min()},
      {std::ldexp(1.0, 62) - 512.0, std::ldexp(1.0, 47), std::numeric_limits<int64_t>::max() - 1023},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NodeMap::toFrequency(c.frequency, c.clock), c.expected)
        << c.frequency << " Hz at " << c.clock << " Hz";
  }
}

// The result -2^63 is accepted, but +2^63 is refused. A clock of 0 gives an infinite or NaN
// increment, and each refusal's message contains "Frequency".
TEST(NodeMapTest, ToFrequencyRefusesIncrementsOutside64Bits) {
  const struct {
    double frequency;
    double clock;
  } cases[] = {
      {std::ldexp(1.0, 62), std::ldexp(1.0, 47)},  // exactly 2^63
      {1e300, 1.8e9},
      {kInf, 1.8e9},
      {-kInf, 1.8e9},
      {kNaN, 1.8e9},
      {1.0, 0.0},  // infinite increment
      {0.0, 0.0},  // not a number
  };
  for (const auto& c : cases) {
    try {
      NodeMap::toFrequency(c.frequency, c.clock);
      ADD_FAILURE() << "no exception for " << c.frequency << " Hz at " << c.clock << " Hz";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("Frequency"), std::string::npos) << e.what();
    }
  }
}

// 360 degrees scale to 2^23, so 0.5 degrees gives 11650.8, which rounds to 0x2D83. The low 23 bits
// are then sign-extended, so 270 degrees (0x600000) becomes 0xFFE00000 and 360 degrees (0x800000)
// becomes 0.
TEST(NodeMapTest, ToPhaseGivesThe23BitPhaseWord) {
  const struct {
    float degrees;
    uint32_t expected;
  } cases[] = {
      {0.0f, 0},
      {0.5f, 0x2D83},
      {90.0f, 0x200000},
      {180.0f, 0x400000},
      {-180.0f, 0xFFC00000},
      {270.0f, 0xFFE00000},
      {360.0f, 0},
      {540.0f, 0xFFC00000},
      {-0.00002f, 0},
      {0x1.08d35p-1f, 12053},            // product 12052.5: halves round away from zero
      {-0x1.08d35p-1f, 0xFFFFD0EB},      // -12053
      {-92160.0f, 0},                    // product exactly -2^31
      {92159.0f, 0xFFFFA500},           // product rounds to 0x7FFFA500 in single precision
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NodeMap::toPhase(c.degrees), c.expected) << c.degrees << " degrees";
  }
}

// 92160 degrees give exactly +2^31, which does not fit in 32 signed bits, while -92160 degrees
// (-2^31) are accepted. Each refusal's message contains "Phase".
TEST(NodeMapTest, ToPhaseRefusesPhasesOutside32Bits) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float degrees : {92160.0f, -1e10f, 1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
    try {
      NodeMap::toPhase(degrees);
      ADD_FAILURE() << "no exception for " << degrees << " degrees";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("Phase"), std::string::npos) << e.what();
    }
  }
}

// Only the low 23 bits are kept, with bit 22 as the sign. So 0x7FFFFF gives -1, 0x800000 gives 0,
// and 0xFFFFFF9C, whose sign bit is already set, comes back unchanged.
TEST(NodeMapTest, PauPoffIwrapSignExtends23Bits) {
  const struct {
    uint32_t value;
    uint32_t expected;
  } cases[] = {
      {0x400000, 0x400000}, {0x3FFFFF, 0x3FFFFF}, {0x7FFFFF, 0xFFFFFFFF},
      {0x800000, 0},        {0xFFFFFF9C, 0xFFFFFF9C}, {0xC00000, 0xFFC00000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NodeMap::pauPoffIwrap(c.value), c.expected) << std::hex << c.value;
  }
}
