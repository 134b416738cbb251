#include "frontend/NodeArena.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <vector>

using namespace vexor;

namespace {

// Counts the live instances, so that a test sees every node destroyed.
struct Counted {
  static int live;
  explicit Counted(int v) : value(v) {
    if (v < 0) throw std::invalid_argument("negative");
    ++live;
  }
  ~Counted() { --live; }
  int value;
};
int Counted::live = 0;

// Nodes across several slabs keep their values and addresses, and go with
// the arena; a constructor that throws leaves no node behind.
TEST(NodeArenaTest, NodesSpanSlabsAndGoTogether) {
  constexpr int kCount = 3 * static_cast<int>(NodeArena<Counted>::kSlabNodes) + 5;
  {
    NodeArena<Counted> arena;
    EXPECT_EQ(arena.size(), 0u);
    std::vector<Counted*> nodes;
    for (int i = 0; i < kCount; ++i) nodes.push_back(arena.make(i));
    EXPECT_THROW(arena.make(-1), std::invalid_argument);
    EXPECT_EQ(arena.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(Counted::live, kCount);
    EXPECT_EQ(std::set<Counted*>(nodes.begin(), nodes.end()).size(), nodes.size());
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(nodes[i]->value, i);
    // A full slab followed by a throw at the start of the next one.
    NodeArena<Counted> full;
    for (std::size_t i = 0; i < NodeArena<Counted>::kSlabNodes; ++i) full.make(1);
    EXPECT_THROW(full.make(-1), std::invalid_argument);
    EXPECT_EQ(full.size(), NodeArena<Counted>::kSlabNodes);
  }
  EXPECT_EQ(Counted::live, 0);
}

// Reserved room is one block: the nodes in it lie side by side, and those
// beyond it go on in slabs. Room asked for once nodes exist, or no more than
// a slab, changes nothing.
TEST(NodeArenaTest, ReservedRoomIsOneBlock) {
  using Arena = NodeArena<Counted>;
  const std::size_t reserved = 3 * Arena::kSlabNodes;
  {
    Arena arena;
    arena.reserve(reserved);
    std::vector<Counted*> nodes;
    for (std::size_t i = 0; i < reserved + 5; ++i) nodes.push_back(arena.make(static_cast<int>(i)));
    for (std::size_t i = 1; i < reserved; ++i) ASSERT_EQ(nodes[i], nodes[i - 1] + 1) << i;
    EXPECT_NE(nodes[reserved], nodes[reserved - 1] + 1);
    arena.reserve(reserved);
    EXPECT_EQ(arena.size(), reserved + 5);
    for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i]->value, static_cast<int>(i));
    EXPECT_EQ(Counted::live, static_cast<int>(reserved + 5));
  }
  EXPECT_EQ(Counted::live, 0);
  for (const std::size_t ignored : {std::size_t{0}, Arena::kSlabNodes, SIZE_MAX / sizeof(Counted)}) {
    Arena arena;
    arena.reserve(ignored);
    EXPECT_EQ(arena.size(), 0u);
    arena.make(1);
    EXPECT_EQ(arena.size(), 1u);
  }
  EXPECT_EQ(Counted::live, 0);
}

// A limit is exact wherever it falls, within a slab, at its end or within
// reserved room: every node beyond it is refused, and the arena tells so.
TEST(NodeArenaTest, NodesBeyondTheLimitAreRefused) {
  using Arena = NodeArena<Counted>;
  const std::size_t slab = Arena::kSlabNodes;
  struct Case {
    std::size_t limit;
    std::size_t reserved;
  };
  for (const Case c : {Case{0, 0}, Case{5, 0}, Case{slab, 0}, Case{2 * slab + 7, 0},
                       Case{slab + 3, 4 * slab}, Case{3 * slab, 2 * slab}}) {
    {
      Arena arena;
      arena.limit(c.limit);
      arena.reserve(c.reserved);
      for (std::size_t i = 0; i < c.limit; ++i) arena.make(1);
      EXPECT_FALSE(arena.full()) << c.limit;
      EXPECT_THROW(arena.make(1), std::length_error) << c.limit;
      EXPECT_THROW(arena.make(1), std::length_error) << c.limit;
      EXPECT_TRUE(arena.full()) << c.limit;
      EXPECT_EQ(arena.size(), c.limit);
    }
    EXPECT_EQ(Counted::live, 0);
  }
}

// Memory held beside the nodes takes the room of as many nodes as it would
// fill, rounded up: nodes and that memory together stay within the limit.
TEST(NodeArenaTest, MemoryBesideTheNodesCountsAgainstTheLimit) {
  using Arena = NodeArena<Counted>;
  const std::size_t slab = Arena::kSlabNodes;
  Arena arena;
  arena.limit(2 * slab);
  arena.holdBeside(slab * sizeof(Counted) - 1);
  EXPECT_EQ(arena.besideNodes(), slab);
  for (std::size_t i = 0; i < slab; ++i) arena.make(1);
  EXPECT_FALSE(arena.full());
  EXPECT_THROW(arena.make(1), std::length_error);
  EXPECT_TRUE(arena.full());
  EXPECT_THROW(arena.holdBeside(0), std::length_error);
  EXPECT_EQ(arena.size(), slab);
}

// Room reserved and not yet taken gives way to memory held beside, and the
// nodes made before and after stay counted and destroyed.
TEST(NodeArenaTest, ReservedRoomGivesWayToMemoryBeside) {
  using Arena = NodeArena<Counted>;
  const std::size_t slab = Arena::kSlabNodes;
  {
    Arena arena;
    arena.limit(4 * slab);
    arena.reserve(4 * slab);
    for (std::size_t i = 0; i < slab; ++i) arena.make(1);
    arena.holdBeside((2 * slab - 1) * sizeof(Counted));
    EXPECT_THROW(arena.holdBeside(slab * sizeof(Counted)), std::length_error);
    for (std::size_t i = 0; i < slab; ++i) arena.make(1);
    EXPECT_THROW(arena.make(1), std::length_error);
    EXPECT_EQ(arena.size(), 2 * slab);
    EXPECT_EQ(Counted::live, static_cast<int>(2 * slab));
  }
  EXPECT_EQ(Counted::live, 0);
}

// A node that tells whether it holds anything to release.
struct Flagged {
  static int destroyed;
  explicit Flagged(bool holds) : holds(holds) {}
  ~Flagged() { ++destroyed; }
  bool holdsResources() const { return holds; }
  bool holds;
};
int Flagged::destroyed = 0;

// Only the nodes handed to destroyWithArena are destroyed one by one, across
// slabs; the others go with their slab.
TEST(NodeArenaTest, OnlyNodesHandedOverAreDestroyed) {
  Flagged::destroyed = 0;
  const std::size_t count = NodeArena<Flagged>::kSlabNodes + 3;
  {
    NodeArena<Flagged> arena;
    for (std::size_t i = 0; i < count; ++i) {
      Flagged* node = arena.make(false);
      if (i % 3 == 0) {
        arena.destroyWithArena(node);
        node->holds = true;
      }
    }
    EXPECT_EQ(Flagged::destroyed, 0);
  }
  EXPECT_EQ(Flagged::destroyed, static_cast<int>((count + 2) / 3));
}

}  // namespace
