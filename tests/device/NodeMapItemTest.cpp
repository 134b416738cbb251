/*
 * Tests NodeMapItem, a node-map entry that holds a target, a value kind and an optional fast
 * address. The target is either a direct register address or a named virtual register with an
 * index list. The tests check the word size for each kind, that a fast address of 0 differs from
 * no fast address, that equality and hashing agree, and the exact hash against a hand-written
 * combine chain. They also check use as an unordered_map key, the JSON form, deep copying of the
 * target and refusal of a null target.
 */
#include "device/NodeMapItem.h"

#include "foundation/Exception.h"

#include <boost/container_hash/hash.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <unordered_map>

using namespace vexor;

namespace {

// Leaving fast as nullopt gives an item with no fast address, which is distinct from passing 0.
NodeMapItem direct(uint32_t address, int32_t kind, std::optional<uint32_t> fast = std::nullopt) {
  return NodeMapItem(std::make_unique<DirectAddrNodeMapData>(address), kind, fast);
}

// Kind defaults to 0, the 32-bit integer kind, which is one word wide.
NodeMapItem virt(std::string name, std::vector<int32_t> index, int32_t kind = 0,
                 std::optional<uint32_t> fast = std::nullopt) {
  return NodeMapItem(std::make_unique<VirtAddrNodeMapData>(std::move(name), std::move(index)),
                     kind, fast);
}

// The 64-bit hash_combine steps, written out independently of Boost.
uint64_t mix(uint64_t x) {
  const uint64_t m = 0xE9846AF9B1A615DULL;
  x ^= x >> 32;
  x *= m;
  x ^= x >> 32;
  x *= m;
  x ^= x >> 28;
  return x;
}
// The seed is added to the value rather than xored, so combine(0, v) is mix(0x9E3779B9 + v).
uint64_t combine(uint64_t seed, uint64_t v) { return mix(seed + 0x9E3779B9ULL + v); }

// Going through std::hash also proves that a std::hash specialisation for NodeMapItem exists.
std::size_t hashOf(const NodeMapItem& item) { return std::hash<NodeMapItem>()(item); }

}  // namespace

// Kinds 1, 3 and 4 take two words and every other kind takes one, including 6 and -1, which fall
// outside the known kinds.
TEST(NodeMapItemTest, SizeCountsWordsOfTheKind) {
  const struct {
    int32_t kind;
    uint32_t words;
  } cases[] = {{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 2}, {5, 1}, {6, 1}, {-1, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(direct(0x10, c.kind).size(), c.words) << "kind " << c.kind;
  }
}

// fastAddress() reads 0 both when the fast address is absent and when it is 0. Only
// hasFastAddress(), and therefore equality, tells the two apart.
TEST(NodeMapItemTest, FastAddressZeroIsPresentButReadsLikeNone) {
  const NodeMapItem none = direct(0x1400, 4);
  const NodeMapItem zero = direct(0x1400, 4, 0);
  EXPECT_EQ(none.fastAddress(), 0u);
  EXPECT_EQ(zero.fastAddress(), 0u);
  EXPECT_FALSE(none.hasFastAddress());
  EXPECT_TRUE(zero.hasFastAddress());
  EXPECT_FALSE(none == zero);
}

TEST(NodeMapItemTest, EqualityComparesKindFastAddressAndTarget) {
  const struct {
    const char* what;
    NodeMapItem a;
    NodeMapItem b;
    bool equal;
  } cases[] = {
      {"same direct", direct(0x20, 2, 0x8), direct(0x20, 2, 0x8), true},
      {"other address", direct(0x20, 2), direct(0x24, 2), false},
      {"other kind, same size", direct(0x20, 0), direct(0x20, 2), false},
      {"fast vs none", direct(0x20, 2, 0x8), direct(0x20, 2), false},
      {"other fast", direct(0x20, 2, 0x8), direct(0x20, 2, 0xC), false},
      {"direct vs virtual", direct(0, 0), virt("R", {}), false},
      {"same virtual", virt("R", {0, 1}, 4), virt("R", {0, 1}, 4), true},
      {"index order", virt("R", {0, 1}), virt("R", {1, 0}), false},
      {"index length", virt("R", {0}), virt("R", {0, 0}), false},
      {"name", virt("R", {0}), virt("RX", {0}), false},
  };
  // Each pair is compared both ways to catch an asymmetric operator==. Hashes are compared only
  // for equal pairs, because unequal items may still collide.
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.b == c.a, c.equal) << c.what;
    if (c.equal) {
      EXPECT_EQ(hashOf(c.a), hashOf(c.b)) << c.what;
    }
  }
}

TEST(NodeMapItemTest, HashFollowsTheCombineChain) {
  // Direct target, with a fast address of 0 (which still enters the hash).
  const uint64_t directTarget = combine(0, 0x1400);
  EXPECT_EQ(DirectAddrNodeMapData(0x1400).hash(), directTarget);
  // The second value folded in is 2, the word size of kind 4, not the kind itself. A present fast
  // address, even 0, adds a third step.
  EXPECT_EQ(hashOf(direct(0x1400, 4, 0)), combine(combine(combine(0, directTarget), 2), 0));
  EXPECT_EQ(hashOf(direct(0x1400, 4)), combine(combine(0, directTarget), 2));

  // Virtual target: an empty index list folds to 0; indices are sign-extended.
  const uint64_t name = boost::hash<std::string>()("OSCPHASERST");
  // An empty index list contributes 0. A non-empty list is folded on its own from seed 0, and the
  // result is combined after the name hash.
  EXPECT_EQ(VirtAddrNodeMapData("OSCPHASERST", {}).hash(), combine(combine(0, name), 0));
  // The index -1 enters the fold sign-extended to 64 bits, as all ones.
  const uint64_t folded = combine(combine(0, 3), 0xFFFFFFFFFFFFFFFFULL);
  EXPECT_EQ(VirtAddrNodeMapData("OSCPHASERST", {3, -1}).hash(), combine(combine(0, name), folded));
}

// Three distinct keys: an item with fast address 0 and one with none do not collapse into one
// entry.
TEST(NodeMapItemTest, ItemsKeyHashContainers) {
  std::unordered_map<NodeMapItem, int> positions;
  positions.emplace(direct(0x1400, 4, 0), 0);
  positions.emplace(direct(0x1400, 4), 1);
  positions.emplace(virt("SINEPHASE", {1}, 5, 0xAC), 2);
  EXPECT_EQ(positions.size(), 3u);
  EXPECT_EQ(positions.at(direct(0x1400, 4)), 1);
  EXPECT_EQ(positions.at(virt("SINEPHASE", {1}, 5, 0xAC)), 2);
}

// 0x1400 is written as 5120, and kind 4 gives size 2. The fast address 0x88 never appears in the
// JSON.
TEST(NodeMapItemTest, JsonHoldsTargetKeysThenSize) {
  const struct {
    NodeMapItem item;
    const char* json;
  } cases[] = {
      {direct(0x1400, 4, 0), R"({"directAddress":5120,"size":2})"},
      {virt("AWGMODPHASE", {3, -1, 3}, 2), R"({"name":"AWGMODPHASE","index":[3,-1,3],"size":1})"},
      {virt("OSCPHASERST", {}, 0, 0x88), R"({"name":"OSCPHASERST","index":[],"size":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(boost::json::serialize(c.item.toJson()), c.json);
  }
  // An address with the top bit set stays an unsigned JSON number, while a negative index is a
  // signed one.
  const boost::json::object json = direct(0xFFFFFFFF, 3).toJson();
  EXPECT_TRUE(json.at("directAddress").is_uint64());
  EXPECT_EQ(json.at("directAddress").as_uint64(), 0xFFFFFFFFu);
  EXPECT_TRUE(json.at("size").is_uint64());
  EXPECT_TRUE(virt("R", {-2}).toJson().at("index").as_array().at(0).is_int64());
}

// A copy gets its own target object, yet it compares equal to the original. Assignment replaces a
// direct target with a virtual one.
TEST(NodeMapItemTest, CopiesCloneTheTarget) {
  NodeMapItem original = virt("SGOSCFREQ", {7, 7}, 4);
  NodeMapItem copy = original;
  EXPECT_NE(&copy.target(), &original.target());
  EXPECT_TRUE(copy == original);
  NodeMapItem assigned = direct(0x1, 0);
  assigned = original;
  EXPECT_TRUE(assigned == original);
  const auto& target = dynamic_cast<const VirtAddrNodeMapData&>(assigned.target());
  EXPECT_EQ(target.name(), "SGOSCFREQ");
  EXPECT_EQ(target.index(), (std::vector<int32_t>{7, 7}));
}

TEST(NodeMapItemTest, RefusesAnEmptyTarget) {
  EXPECT_THROW(NodeMapItem(nullptr, 0), Exception);
}
