#include "planner/Cache.h"

#include "planner/CacheException.h"
#include "waveforms/DeviceConstantsFixture.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WaveformIR.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vexor;
using State = Cache::PointerState;
using Type = Cache::CacheType;

namespace {

std::shared_ptr<WaveformIR> wave(const std::string& name) {
  return std::make_shared<WaveformIR>(std::make_shared<Waveform>(
      WaveformFront(name, Waveform::File::Type::GEN, vexor::testing::doravi())));
}

// A slot of `size` bytes at `start`, written straight into the cache.
Cache::Pointer::Ptr place(Cache& cache, uint32_t start, uint32_t size, const std::string& name,
                          State state = State::ready) {
  auto p = std::make_shared<Cache::Pointer>();
  p->start = start;
  p->size = size;
  p->wave = wave(name);
  p->state = state;
  cache.memoryWrite(p);
  return p;
}

std::string expectFull(const std::function<void()>& action) {
  try {
    action();
  } catch (const CacheException& e) {
    return e.what();
  }
  return "no exception";
}

const Cache::LockedWaves kNoLocks;

TEST(CacheTest, WholeWavesAreRoundedToPagesAndAppended) {
  Cache cache(131072, 32, false);
  auto first = cache.allocate(wave("a"), 100, kNoLocks, Type::wholeWave);
  auto second = cache.allocate(wave("b"), 64, kNoLocks, Type::wholeWave);
  EXPECT_EQ(first->str(), "0 - 127 -> ready");
  EXPECT_EQ(second->str(), "128 - 191 -> ready");
  EXPECT_EQ(cache.getFreeMemory(), 131072u - 192u);
}

// A 1024-byte cache with ready slots; where does a request go?
struct GapCase {
  std::vector<std::pair<uint32_t, uint32_t>> slots;  // start, size
  uint32_t request;
  int64_t expectedStart;  // -1: "cache memory full"
};

class CacheGapTest : public ::testing::TestWithParam<GapCase> {};

TEST_P(CacheGapTest, PlacesRequest) {
  const GapCase& c = GetParam();
  Cache cache(1024, 32, false);
  int n = 0;
  for (auto [start, size] : c.slots) place(cache, start, size, "w" + std::to_string(n++));
  if (c.expectedStart < 0) {
    EXPECT_EQ(expectFull([&] { cache.getBestPosition(c.request, kNoLocks, false); }),
              "cache memory full");
  } else {
    EXPECT_EQ(cache.getBestPosition(c.request, kNoLocks, false)->start,
              static_cast<uint32_t>(c.expectedStart));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Placement, CacheGapTest,
    ::testing::Values(
        // Room behind the last slot.
        GapCase{{{0, 128}, {256, 128}, {512, 384}}, 128, 896},
        // No gap of 160 and no room behind, although 384 bytes are free.
        GapCase{{{0, 128}, {256, 128}, {512, 384}}, 160, -1},
        // The exact fit at 384 wins over the larger gap at 64.
        GapCase{{{0, 64}, {320, 64}, {480, 544}}, 96, 384},
        // Of two equal gaps the first.
        GapCase{{{0, 64}, {192, 64}, {384, 640}}, 96, 64},
        // Best fit: the smaller of two larger gaps.
        GapCase{{{0, 64}, {320, 64}, {448, 576}}, 32, 384}));

TEST(CacheTest, LockedAndFreeSlotsAreNoBoundaries) {
  Cache cache(1024, 32, false);
  place(cache, 0, 512, "locked");
  place(cache, 512, 256, "gone", State::free);
  place(cache, 768, 256, "kept");
  const Cache::LockedWaves locks{{"locked", true}};
  // The locked slot's bytes and the free slot count as available: the gap
  // of 768 bytes before "kept" takes the request.
  auto p = cache.allocate(wave("new"), 600, locks, Type::wholeWave);
  EXPECT_EQ(p->start, 0u);
  // The new slot overlaps both and removes them from the list.
  auto locked = std::make_shared<Cache::Pointer>();
  locked->start = 0;
  locked->size = 512;
  locked->wave = wave("locked");
  EXPECT_FALSE(cache.stillInMemory(locked));
}

TEST(CacheTest, FixedCacheStartsEverySlotAtZero) {
  Cache cache(1024, 32, true);
  auto a = cache.allocate(wave("a"), 64, kNoLocks, Type::wholeWave);
  auto b = cache.allocate(wave("b"), 2048, kNoLocks, Type::wholeWave);  // no size check
  EXPECT_EQ(b->start, 0u);
  EXPECT_FALSE(cache.stillInMemory(a));
  EXPECT_TRUE(cache.stillInMemory(b));
  EXPECT_EQ(cache.getFreeMemory(), 0u);  // the slot exceeds the cache
}

TEST(CacheTest, StreamedWaveGetsDoubleBuffer) {
  Cache cache(131072, 32, false);
  auto p = cache.allocate(wave("big"), 200000, kNoLocks, 1, false);
  EXPECT_EQ(p->start, 0u);
  EXPECT_EQ(p->size, 66688u);
  EXPECT_EQ(p->toggleMask, ~33344u);
  EXPECT_EQ(p->chunkCount, 6u);
  // Either half's start, exclusive-nor the mask, gives the other half's.
  EXPECT_EQ(~(0u ^ p->toggleMask), 33344u);

  // noSplit keeps the whole wave, even beyond the cache.
  Cache whole(131072, 32, false);
  EXPECT_EQ(whole.allocate(wave("big"), 200000, kNoLocks, 1, true)->size, 200000u);
}

TEST(CacheTest, StreamingFailsWithoutRoomForABuffer) {
  Cache cache(1024, 32, false);
  place(cache, 0, 992, "taken");  // 32 bytes free
  EXPECT_EQ(expectFull([&] { cache.allocate(wave("w"), 100, kNoLocks, 20, false); }),
            "cache memory full");
  Cache full(1024, 32, false);
  place(full, 0, 1024, "taken");  // share 0
  EXPECT_EQ(expectFull([&] { full.allocate(wave("w"), 100, kNoLocks, 1, false); }),
            "cache memory full");
}

TEST(CacheTest, NothingIsPlacedBehindSlotsThatRunPastTheEnd) {
  // A whole wave larger than the cache sits at 0; a later slot must not
  // land beyond the cache.
  Cache cache(1024, 32, false);
  cache.allocate(wave("huge"), 2048, kNoLocks, 1, true);
  EXPECT_EQ(expectFull([&] { cache.allocate(wave("w"), 64, kNoLocks, Type::wholeWave); }),
            "cache memory full");
}

TEST(CacheTest, PlayMovesStatesOn) {
  Cache cache(1024, 32, false);
  auto a = place(cache, 0, 64, "a");
  auto b = place(cache, 64, 64, "b");
  cache.play(a, State::free);
  EXPECT_EQ(a->state, State::lastPlayed);
  cache.play(b, State::ready);  // retires a to free
  EXPECT_EQ(a->state, State::free);
  EXPECT_EQ(b->state, State::playing);
  cache.resetPlay();  // retires b to ready
  EXPECT_EQ(b->state, State::ready);
}

TEST(CacheTest, MatchingByRangeAndName) {
  Cache cache(1024, 32, false);
  auto a = place(cache, 0, 64, "a", State::free);
  auto sameRangeOtherWave = std::make_shared<Cache::Pointer>(*a);
  sameRangeOtherWave->wave = wave("other");
  // stillInMemory and reuse compare the wave's name and match free slots.
  EXPECT_TRUE(cache.stillInMemory(std::make_shared<Cache::Pointer>(*a)));
  EXPECT_FALSE(cache.stillInMemory(sameRangeOtherWave));
  EXPECT_FALSE(cache.stillInMemory(nullptr));
  cache.reuse(sameRangeOtherWave);
  EXPECT_EQ(a->state, State::free);
  cache.reuse(std::make_shared<Cache::Pointer>(*a));
  EXPECT_EQ(a->state, State::ready);
  // play and free match the range alone.
  cache.play(sameRangeOtherWave, State::ready);
  EXPECT_EQ(a->state, State::playing);
  cache.free(sameRangeOtherWave);
  EXPECT_FALSE(cache.stillInMemory(a));
}

TEST(CacheTest, Failures) {
  Cache cache(1024, 32, false);
  auto p = place(cache, 0, 64, "a");
  auto moved = std::make_shared<Cache::Pointer>(*p);
  moved->start = 32;
  const std::vector<std::pair<std::function<void()>, std::string>> cases{
      {[&] { cache.play(nullptr, State::free); }, "tried to play a NULL pointer"},
      {[&] { cache.free(nullptr); }, "tried to free a NULL pointer"},
      {[&] { cache.free(moved); }, "tried to free a modified memory pointer"},
  };
  for (const auto& [action, text] : cases) EXPECT_EQ(expectFull(action), text);
  EXPECT_TRUE(cache.stillInMemory(p));  // nothing changed
  EXPECT_STREQ(CacheException().what(), "Cache Exception");
}

TEST(CacheTest, ScopeSharesSlotRecordsNotTheList) {
  Cache cache(1024, 32, false);
  auto a = place(cache, 0, 64, "a");
  auto scope = cache.getScope();
  auto b = scope.allocate(wave("b"), 64, kNoLocks, Type::wholeWave);
  EXPECT_TRUE(scope.stillInMemory(b));
  EXPECT_FALSE(cache.stillInMemory(b));
  scope.play(a, State::free);
  EXPECT_EQ(a->state, State::lastPlayed);  // seen through both
  // Nor does the scope see what the cache adds or drops after the copy.
  auto c = cache.allocate(wave("c"), 64, kNoLocks, Type::wholeWave);
  EXPECT_FALSE(scope.stillInMemory(c));
  cache.free(a);
  EXPECT_TRUE(scope.stillInMemory(a));
}

TEST(CacheTest, Texts) {
  Cache::Pointer zero;
  EXPECT_EQ(zero.str(), "0 - 4294967295 -> free");
  EXPECT_EQ(Cache::stateText(State::lastPlayed), "last played");
  EXPECT_EQ(Cache::stateText(static_cast<State>(7)), "INVALID STATE");
}

}  // namespace
