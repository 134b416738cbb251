#include "PlannerFixture.h"

#include "foundation/Exception.h"
#include "foundation/HostCallbacks.h"
#include "ir/CompileCounters.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vexor;
using namespace vexor::testing;

namespace {

using Lines = std::vector<std::string>;

// A one-channel play on the first output.
NodePtr monoPlay(PlannerBuilder& b, const std::string& wave) {
  NodePtr p = b.play(wave);
  p->config.channelMask = 1;
  return p;
}

std::string exceptionText(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

// One play of a 128-byte wave on each core family. The program's one
// configuration is set at the root; the load fetches into the cache and
// waits (1, 4, 8), or prefetches the resident wave's first line and never
// waits (2, 16, 32); the second generation then signals that it is ready.
TEST(PrefetchEmitTest, APlayOnEachCoreFamily) {
  const Lines doravi = {"cwvf 1",  "addi R3, R0, 4096", "addi R2, R0, 0", "prf R3, R2, 128", "wprf",
                        "#0",      "wvf R2, R0, 128",  "#1"};
  const Lines fixedFifo = {"cwvf 1", "addi R2, R0, 0", "prf R2, R0, 4096", "st R0, 146",
                           "#0",     "wvfe R2, 128",   "#1"};
  const Lines musaroQa = {"cwvf 1", "addi R3, R0, 0", "addi R2, R0, 0", "prf R3, R2, 128", "wprf",
                          "st R0, 146", "#0",         "wvfe R2, 128",   "#1"};
  const Lines musaroSg = {"cwvf 1", "addi R2, R0, 0", "prf R2, R0, 128", "st R0, 146",
                          "#0",     "wvfe R2, 128",   "#1"};
  const struct {
    AwgDeviceType kind;
    const Lines& expected;
  } cases[] = {
      {AwgDeviceType::Doravi, doravi},     {AwgDeviceType::Pinvel, doravi},
      {AwgDeviceType::Kaltor, fixedFifo},  {AwgDeviceType::MusaroQa, musaroQa},
      {AwgDeviceType::MusaroSg, musaroSg}, {AwgDeviceType::MusaroSgNx, musaroSg},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    PlannerBuilder b(c.kind);
    b.addWave("a", 64);
    b.program({monoPlay(b, "a")});
    EXPECT_EQ(b.emit(), c.expected) << "kind " << static_cast<int>(c.kind);
    EXPECT_TRUE(b.warnings.empty());
  }
}

// A wave beyond the 131072-byte cache streams through a double buffer of
// 2 x 33344 bytes in 6 chunks: the load fetches the first half; the play
// loops over whole chunks, prefetching the next one while one plays, and
// plays the remainder last.
TEST(PrefetchEmitTest, ALongWaveStreamsWithItsRemainderLast) {
  PlannerBuilder b;
  b.addWave("big", 100000);  // 200000 bytes: 5 chunks of 33344, 33280 left
  b.program({monoPlay(b, "big")});
  const Lines expected = {
      "cwvf 1", "addi R3, R0, 4096", "addi R1, R0, 0", "prf R3, R1, 33344", "wprf", "#0",
      "addi R4, R0, 170816",  // end of the whole chunks: 166720 past the wave's start
      "addi R5, R1, 0", "addi R6, R3, 0",
      "play0:", "wvf R5, R0, 33344", "xnori R5, R5, -33345",
      "addi R6, R6, 33344", "addi R7, R6, 1", "subr R7, R4",
      "prf R6, R5, 33344", "wprf", "brgz R7, last1", "brz R0, play0",
      "last1:", "wvf R5, R0, 33280", "xnori R5, R5, -33345",
      "done2:", "#1"};
  EXPECT_EQ(b.emit(), expected);
  EXPECT_EQ(b.warnings,
            Lines{"waveforms are not fitting into cache memory, gapless playback is not guaranteed"});
  EXPECT_FALSE(b.planner->allLoadsFit());
}

TEST(PrefetchEmitTest, AWaveOfWholeChunksStreamsWithoutRemainder) {
  PlannerBuilder b;
  b.addWave("big", 100032);  // 200064 bytes: 6 chunks of 33344
  b.program({monoPlay(b, "big")});
  const Lines expected = {
      "cwvf 1", "addi R3, R0, 4096", "addi R1, R0, 0", "prf R3, R1, 33344", "wprf", "#0",
      "addi R4, R0, 204160", "addi R5, R1, 0", "addi R6, R3, 0",
      "play0:", "wvf R5, R0, 33344", "xnori R5, R5, -33345",
      "addi R6, R6, 33344", "addi R7, R6, 1", "subr R7, R4",
      "brgz R7, done2", "prf R6, R5, 33344", "wprf", "brz R0, play0",
      "done2:", "#1"};
  EXPECT_EQ(b.emit(), expected);
}

// All waves fit, but three alternatives share the cache, so the play's
// split count is above 1. Its slot holds the whole wave all the same, and
// the play takes all of it rather than a chunk's share.
TEST(PrefetchEmitTest, APlayOfAWholeSlotTakesTheWholeWaveWhateverItsSplitCount) {
  PlannerBuilder b;
  b.addWave("a", 60000);  // 120000 bytes
  b.addWave("c", 64);
  NodePtr play = monoPlay(b, "a");
  b.program({b.branch({monoPlay(b, "c"), b.branch({monoPlay(b, "c"), monoPlay(b, "c")})}), play});
  const Lines lines = b.emit();
  EXPECT_GT(b.planner->existingState(play).splitCount, 1u);
  EXPECT_TRUE(b.planner->allLoadsFit());
  const std::string k = reg(b.planner->existingState(play).cacheAddressReg);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "wvf " + k + ", R0, 120000"), lines.end());
}

// A wave that fills the whole cache is fetched in two halves (one prf
// cannot move it all) and played in two halves.
TEST(PrefetchEmitTest, AWaveFillingTheCacheGoesInHalves) {
  PlannerBuilder b;
  b.addWave("w", 65536);  // 131072 bytes
  b.program({monoPlay(b, "w")});
  const Lines expected = {
      "cwvf 1", "addi R3, R0, 4096", "addi R2, R0, 0", "prf R3, R2, 65536", "addi R4, R2, 65536",
      "addi R5, R3, 65536", "wprf", "prf R5, R4, 65536", "wprf", "#0",
      "wvf R2, R0, 65536", "addi R6, R2, 65536", "wvf R6, R0, 65536", "#1"};
  EXPECT_EQ(b.emit(), expected);
}

// Entry T of the play table: its word at 1024 + T, its start at T, its byte
// count at 2048 + T; an indexed entry starts at its offset into the slot.
// Explicit loads fetch without waiting, an indexed one from its offset.
TEST(PrefetchEmitTest, TableEntriesAndExplicitLoads) {
  PlannerBuilder b;
  b.addWave("a", 64);
  NodePtr entry = b.node(NodeType::table, "a");
  entry->tableIndex = 3;
  entry->config.channelMask = 1;
  NodePtr indexed = b.node(NodeType::table, "a");
  indexed->tableIndex = 4;
  indexed->config.channelMask = 1;
  indexed->indexOffsetReg = AsmRegister(100);
  indexed->length = 32;
  NodePtr load = b.node(NodeType::plainload, "a");
  NodePtr indexedLoad = b.node(NodeType::plainload, "a");
  indexedLoad->indexOffsetReg = AsmRegister(100);
  indexedLoad->length = 100;
  b.program({entry, indexed, load, indexedLoad});
  const Lines expected = {
      "cwvf 5242816", "addi R4, R0, 4096", "addi R3, R0, 0", "prf R4, R3, 128", "wprf", "#0",
      "addi R6, R0, 1", "addi R5, R0, 1027", "st R5, 98", "st R6, 99",
      "addi R5, R0, 3", "st R5, 98", "st R3, 99",
      "addi R6, R0, 128", "addi R5, R0, 2051", "st R5, 98", "st R6, 99", "#1",
      "addi R8, R0, 1", "addi R7, R0, 1028", "st R7, 98", "st R8, 99",
      "addi R9, R100, 0", "ssl R9, R9", "addr R9, R3",
      "addi R7, R0, 4", "st R7, 98", "st R9, 99",
      "addi R8, R0, 64", "addi R7, R0, 2052", "st R7, 98", "st R8, 99", "#2",
      "addi R10, R0, 4096", "prf R10, R0, 128", "#3",
      "addi R11, R0, 4096", "addi R12, R100, 0", "ssl R12, R12", "addr R11, R12",
      "prf R11, R0, 200", "#4"};
  EXPECT_EQ(b.emit(), expected);
  EXPECT_EQ(b.planner->getUsedConfigs().size(), 2u);
}

// When the waves do not fit, an indexed load of a slot of 4096 bytes or
// more fetches its first half ahead; the play fetches and plays the second.
TEST(PrefetchEmitTest, ALargeIndexedPlayFetchesItsSecondHalf) {
  PlannerBuilder b;
  b.addWave("big", 100000);
  b.addWave("a", 4096);
  NodePtr setvar = b.setvar(100);
  NodePtr play = monoPlay(b, "a");
  play->indexOffsetReg = AsmRegister(100);
  play->length = 2048;
  b.program({setvar, play, monoPlay(b, "big")});
  const Lines lines = b.emit();
  const Lines expected = {"#0",
                          "addi R4, R0, 4096", "addi R1, R0, 0", "addi R5, R100, 0", "ssl R5, R5",
                          "addr R4, R5", "prf R4, R1, 2048", "wprf", "#1",
                          "wvf R1, R0, 2048", "addi R6, R4, 2048", "addi R7, R1, 2048",
                          "prf R6, R7, 2048", "wprf", "wvf R7, R0, 2048", "#2"};
  ASSERT_GE(lines.size(), 1 + expected.size());
  const auto from = lines.begin() + 1;  // behind the default word
  EXPECT_EQ(Lines(from, from + static_cast<long>(expected.size())), expected);
}

// Synchronisation sequences only where several cores run together: the
// first generation's on kinds 1 and 4, the second's on kind 2 only.
TEST(PrefetchEmitTest, SyncNodesEmitOnlyForCoreGroups) {
  const struct {
    AwgDeviceType kind;
    NodeType type;
    int32_t cores;
    std::size_t instructions;
  } cases[] = {
      {AwgDeviceType::Doravi, NodeType::sync_doravi, 1, 0},
      {AwgDeviceType::Doravi, NodeType::sync_doravi, 2, 10},
      {AwgDeviceType::Kaltor, NodeType::sync_kaltor, 1, 0},
      {AwgDeviceType::Kaltor, NodeType::sync_kaltor, 2, 1},
      {AwgDeviceType::MusaroQa, NodeType::sync_kaltor, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    PlannerBuilder b(c.kind);
    b.config.channelGrouping = c.cores;
    b.root = std::make_shared<Node>(NodeType::load, 0, c.cores);
    b.program({b.node(c.type)});
    b.makePlanner();
    const Lines lines = listing(b.planner->fillInPlaceholders(b.placeholderList()), bareListing);
    // The default word, the root, the node's instructions, its placeholder.
    EXPECT_EQ(lines.size(), 3 + c.instructions) << "kind " << static_cast<int>(c.kind);
    if (c.kind == AwgDeviceType::Doravi && c.cores == 2) {
      EXPECT_EQ(Lines(lines.begin() + 2, lines.end() - 1),
                listing(b.commands->syncDoravi(AsmRegister(1), AsmRegister(2), true), bareListing));
    }
  }
}

// Without one configuration for the program, the default word (default
// rate, every output suppressed) comes first; a play emits its word only
// where the word in force differs.
TEST(PrefetchEmitTest, ConfigurationWordsWhereTheyChange) {
  PlannerBuilder b;
  b.addWave("a", 64);
  NodePtr first = monoPlay(b, "a");
  NodePtr second = monoPlay(b, "a");
  second->config.channelMask = 3;
  NodePtr third = monoPlay(b, "a");
  third->config.channelMask = 3;
  third->config.now = true;  // not part of the word
  b.program({first, second, third});
  const Lines expected = {"cwvf 5242816", "addi R5, R0, 4096", "addi R4, R0, 0",
                          "prf R5, R4, 128", "wprf", "#0",
                          "cwvf 1", "wvf R4, R0, 128", "#1",
                          "cwvf 3", "wvf R4, R0, 128", "#2",
                          "wvfi R4, R0, 128", "#3"};
  EXPECT_EQ(b.emit(), expected);
  EXPECT_FALSE(b.planner->hasGlobalConfig());
  // The default word is not counted as used.
  EXPECT_EQ(b.planner->getUsedConfigs().size(), 2u);
}

TEST(PrefetchEmitTest, AProgramWithoutPlaysGetsTheDefaultWordOnly) {
  PlannerBuilder b;
  b.program({b.node(NodeType::rate)});
  EXPECT_EQ(b.emit(), (Lines{"cwvf 5242816", "#0", "#1"}));
  EXPECT_EQ(b.planner->getUsedChannels(), 0);
  EXPECT_FALSE(b.planner->getUsedFourChannelMode());
}

// Marker bits and precompensation flags reach the upper byte of the word,
// beyond cwvf's immediate: the word goes through a register, also at the
// root, and a top bit set takes the same road.
TEST(PrefetchEmitTest, WideWordsGoThroughARegister) {
  const struct {
    uint32_t markerBits;
    uint32_t precompFlags;
    Lines word;
  } cases[] = {
      {5, 0, {"addi R3, R0, 1", "addiu R3, R3, 20480", "cwvfr R3"}},  // 0x5000001
      {0, 2, {"addi R3, R0, 1", "addiu R3, R3, 524288", "cwvfr R3"}},  // 0x80000001
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    PlannerBuilder b(AwgDeviceType::MusaroSg);
    b.addWave("a", 64);
    NodePtr flags = b.node(NodeType::setprecomp);
    flags->defaultPrecompFlags = c.precompFlags;
    NodePtr play = monoPlay(b, "a");
    play->config.markerBits = c.markerBits;
    b.program({flags, play});
    Lines expected = c.word;
    for (const char* line : {"addi R2, R0, 0", "prf R2, R0, 128", "st R0, 146", "#0", "#1",
                             "wvfe R2, 128", "#2"}) {
      expected.push_back(line);
    }
    EXPECT_EQ(b.emit(), expected);
    EXPECT_TRUE(b.planner->hasGlobalConfig());
  }
}

// Blocks of nodes that share a placeholder stand before its first entry in
// emission order, the default word before all of them at the first entry
// that is not a comment; entries are looked up by id, whatever their
// position.
TEST(PrefetchEmitTest, BlocksStandBeforeTheFirstEntryOfTheirPlaceholder) {
  PlannerBuilder b(AwgDeviceType::MusaroSg);
  b.config.channelGrouping = 2;
  NodePtr first = b.node(NodeType::awg_ready);
  NodePtr second = b.node(NodeType::sync_kaltor);
  second->asmId = first->asmId;
  b.program({first, second});
  b.makePlanner();
  AsmList list;
  AsmList::Asm comment(0);
  comment.instruction.command = Assembler::COMMENT;
  list.append(comment);
  for (int id : {1, 0, 1}) {
    AsmList::Asm entry(id);
    entry.id = id;
    entry.instruction.comment = "#" + std::to_string(id);
    list.append(entry);
  }
  // No sync on kind 16 even with two cores: only kind 2 synchronises.
  EXPECT_EQ(listing(b.planner->fillInPlaceholders(list), bareListing),
            (Lines{"// ", "cwvf 5242816", "st R0, 146", "#1", "#0", "#1"}));
}

TEST(PrefetchEmitTest, AMissingPlaceholderOrWaveIsAnError) {
  PlannerBuilder b;
  b.program({b.node(NodeType::rate)});
  b.plan();
  AsmList list = b.placeholderList();
  list.entries().pop_back();
  EXPECT_EQ(exceptionText([&] { b.planner->fillInPlaceholders(list); }),
            "invalid identifier while placing the fetch and play commands");

  PlannerBuilder c;
  NodePtr load = c.node(NodeType::plainload, "gone");
  c.program({load});
  c.makePlanner();
  EXPECT_EQ(exceptionText([&] { c.planner->fillInPlaceholders(c.placeholderList()); }),
            "prefetch Error: no waveform with the name 'gone' found");
}

struct CancelAtOnce : CancelCallback {
  bool isCancelled() override {
    ++asked;
    return true;
  }
  int asked = 0;
};

TEST(PrefetchEmitTest, ACancelledEmissionStopsAfterTheRoot) {
  PlannerBuilder b;
  b.addWave("a", 64);
  b.program({monoPlay(b, "a"), monoPlay(b, "a")});
  b.plan();
  auto cancel = std::make_shared<CancelAtOnce>();
  Prefetch planner(b.config, b.constants, b.commands, b.root, b.table, nullptr, cancel);
  b.planner->optimizeCwvf(b.root);  // the global configuration of the first planner
  EXPECT_EQ(listing(planner.fillInPlaceholders(b.placeholderList()), bareListing),
            (Lines{"cwvf 5242816", "#0", "#1", "#2"}));
  EXPECT_EQ(cancel->asked, 1);
}

}  // namespace
