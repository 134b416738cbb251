/*
 * Tests the front wavetable, which names, stores and looks up waves and finds a generated wave
 * again by its function and arguments, and the WaveIndexTracker that hands out wave indices. Each
 * TEST_F starts from a fresh fixture table. Waves are added through newWaveform, newEmptyWaveform,
 * newWaveformFromFile and copyWaveform, then the tests check names, lookups, index assignment,
 * loading of file samples and memory accounting. Failures are checked by comparing exception text
 * through wavetableFailure, so the wording of each message is part of what these tests hold fixed.
 */
#include "waveforms/WavetableFront.h"

#include "foundation/TempFolder.h"
#include "DeviceConstantsFixture.h"
#include "WavetableFailure.h"
#include "waveforms/Signal.h"
#include "waveforms/WavetableException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vexor;

namespace {

using Type = Waveform::File::Type;

using vexor::testing::wavetableFailure;

class WavetableFrontTest : public ::testing::Test {
 protected:
  // The table uses kaltor()'s constants with start address 0x100; the second argument is the
  // start, as Tables in the IR test passes it.
  WavetableFront table{vexor::testing::kaltor(), 0x100, 0, ""};
};

// Names made by the table have the form "__<name>_<line>_<counter>", and one counter serves empty,
// generated and copied waves alike.
TEST_F(WavetableFrontTest, UniqueNamesShareOneCounter) {
  table.setLineNr(7);
  EXPECT_EQ(table.newEmptyWaveform("w")->name, "__w_7_0");
  EXPECT_EQ(table.newEmptyWaveform("w")->name, "__w_7_1");
  table.setLineNr(12);
  auto sine = table.newWaveform(Signal({0.5}, 1), "sine", {Value(8)});
  EXPECT_EQ(sine->name, "__sine_12_2");
  EXPECT_EQ(sine->genFunc, "sine");
  EXPECT_EQ(sine->type, Type::GEN);
  table.setLineNr(20);
  auto copy = table.copyWaveform(sine);
  // A copy wraps the source's whole name: "__" + "__sine_12_2" + "_20" + "_3", where 20 is the
  // current line and 3 is the next counter value.
  EXPECT_EQ(copy->name, "____sine_12_2_20_3");
  EXPECT_EQ(table.getWaveformByName(copy->name), copy);
  // A wave given an explicit name keeps it and takes no counter value.
  EXPECT_EQ(table.newWaveform("named", Signal(), "ramp", {})->name, "named");
  // Counter values 0 to 3 went to the four table-named waves, so the counter stands at 4 after the
  // explicitly named one.
  EXPECT_EQ(table.getManager().waveIndex, 4);
}

// Two file waves with the same name are both kept and both flagged, and a lookup by that name
// returns the one added first.
TEST_F(WavetableFrontTest, DuplicateFileNamesKeepBothWavesAndResolveToTheFirst) {
  auto first = table.newWaveformFromFile("wave", "a/wave.csv", Type::CSV);
  auto second = table.newWaveformFromFile("wave", Signal({0.5, 0.25}, 1), "b/wave.raw", Type::RAW);
  EXPECT_TRUE(first->duplicateName);
  EXPECT_TRUE(second->duplicateName);
  EXPECT_EQ(table.getWaveformByName(std::string("wave")), first);
  EXPECT_EQ(std::distance(table.begin(), table.end()), 2);
  // The wave added with samples carries the table's start address 0x100, and the one added without
  // samples keeps 0.
  EXPECT_EQ(second->globalAddress, 0x100u);
  EXPECT_EQ(second->file->fileName, "b/wave.raw");
  EXPECT_EQ(first->globalAddress, 0u);
  // An absent name finds nothing, and no exception is thrown.
  EXPECT_EQ(table.getWaveformByName(std::nullopt), nullptr);
}

// newWaveform does not reuse by itself: both equal calls add a wave, and reuse is left to
// getWaveformByFunDescr.
TEST_F(WavetableFrontTest, IdenticalGeneratedWavesAreReused) {
  auto first = table.newWaveform(Signal({0.5}, 1), "sine", {Value(8), Value(0.5)});
  auto second = table.newWaveform(Signal({0.5}, 1), "sine", {Value(8), Value(0.5)});
  EXPECT_EQ(table.getWaveformByFunDescr("sine", {Value(8), Value(0.5)}), first);
  // A match needs the same function name, the same number of arguments and equal values; a prefix
  // of the arguments does not match.
  EXPECT_EQ(table.getWaveformByFunDescr("sine", {Value(8)}), nullptr);
  EXPECT_EQ(table.getWaveformByFunDescr("sine", {Value(8), Value(0.25)}), nullptr);
  EXPECT_EQ(table.getWaveformByFunDescr("cosine", {Value(8), Value(0.5)}), nullptr);
  // A modified wave no longer stands for its description, so the lookup moves on to the next equal
  // wave.
  first->modified = true;
  EXPECT_EQ(table.getWaveformByFunDescr("sine", {Value(8), Value(0.5)}), second);

  // A file wave named like a function is not generated and never answers a function lookup. An
  // empty argument list matches an empty one.
  table.newWaveformFromFile("sine", "sine.csv", Type::CSV);  // not generated
  auto bare = table.newWaveform(Signal(), "zeros", {});
  EXPECT_EQ(table.getWaveformByFunDescr("zeros", {}), bare);
}

TEST_F(WavetableFrontTest, ExplicitWaveIndices) {
  auto w = table.newWaveform(Signal({0.5}, 1), "sine", {});
  auto other = table.newWaveform(Signal({0.5}, 1), "ramp", {});
  auto third = table.newWaveform(Signal({0.5}, 1), "rect", {});
  // Assigning the same index again is accepted and changes nothing.
  EXPECT_EQ(wavetableFailure([&] { table.assignWaveIndex(w, 5); }), "no failure");
  EXPECT_EQ(wavetableFailure([&] { table.assignWaveIndex(w, 5); }), "no failure");
  // A wave that already holds one index refuses a different one.
  EXPECT_EQ(wavetableFailure([&] { table.assignWaveIndex(w, 6); }),
            "waveform " + w->name + " has already assigned index");
  EXPECT_EQ(wavetableFailure([&] { table.assignWaveIndex(other, 5); }), "waveform index already used");
  EXPECT_EQ(wavetableFailure([&] { table.assignWaveIndex(other, 16000); }),
            "waveform index exceeds wavetable size");
  // Refused assignments leave the wave at -1.
  EXPECT_EQ(other->waveIndex, -1);
  table.assignWaveIndex(other, -1);  // its own value: nothing happens
  EXPECT_EQ(other->waveIndex, -1);
  // Negative indices are accepted and recorded; the tracker's used set ends as {-7, 5}, and
  // other's -1 is not in it.
  table.assignWaveIndex(third, -7);
  EXPECT_EQ(third->waveIndex, -7);
  EXPECT_EQ(table.getWaveIndexTracker().usedWaveIndices(), (std::set<int>{-7, 5}));
}

// assignAuto(3) with 0 to 2 free leaves holes. Claiming 0 and 1 moves the next automatic index to
// 2, and claiming 2 fills the last hole, so the next automatic index skips the used 3 and becomes
// 4.
TEST(WaveIndexTrackerTest, AutomaticIndicesSkipUsedOnes) {
  WaveIndexTracker tracker(16000);
  EXPECT_FALSE(tracker.hasGaps());
  tracker.assignAuto(3);
  EXPECT_TRUE(tracker.hasGaps());
  tracker.assign(0);
  tracker.assign(1);
  EXPECT_EQ(tracker.getNextAutoIndex(), 2);
  EXPECT_TRUE(tracker.hasGaps());
  tracker.assignAuto(2);
  EXPECT_EQ(tracker.getNextAutoIndex(), 4);
  EXPECT_FALSE(tracker.hasGaps());
}

// An index at or past the maximum that a wave carries already is refused as
// in use; one no wave carries, as beyond the table.
TEST_F(WavetableFrontTest, TrackerRefusesAnIndexInUseBeforeOneBeyondTheTable) {
  table.newEmptyWaveform("w")->waveIndex = 20;
  // The tracker is seeded from the manager's waves, so 20 counts as used even though it lies
  // beyond a size of 16.
  WaveIndexTracker tracker(16, table.getManager());
  EXPECT_EQ(wavetableFailure([&] { tracker.assignAuto(20); }), "waveform index already used");
  EXPECT_EQ(wavetableFailure([&] { tracker.assignAuto(16); }),
            "waveform index exceeds wavetable size");
  // With size 16 the largest valid index is 15; it is returned, and a second claim of it is
  // refused.
  EXPECT_EQ(tracker.assignAuto(15), 15);
  EXPECT_EQ(wavetableFailure([&] { tracker.assignAuto(15); }), "waveform index already used");
  EXPECT_EQ(tracker.usedWaveIndices(), (std::set<int>{15, 20}));
}

TEST_F(WavetableFrontTest, InitialisationCheck) {
  auto empty = table.newEmptyWaveform("w");
  table.newWaveformFromFile("file", "file.csv", Type::CSV);
  auto sine = table.newWaveform(Signal({0.5, 0.5, 0.5}, 1), "sine", {});
  // A wave made empty has no samples and fails the check. An unknown name fails with a message
  // that quotes the name.
  EXPECT_EQ(wavetableFailure([&] { table.checkWaveformInitialized(empty->name); }),
            "tried to access uninitialized waveform");
  EXPECT_EQ(wavetableFailure([&] { table.checkWaveformInitialized("nope"); }),
            "no waveform with the name 'nope' found");
  // A file wave passes the check before its samples are read.
  EXPECT_EQ(wavetableFailure([&] { table.checkWaveformInitialized("file"); }), "no failure");
  // Three samples on one channel give a length of 3.
  EXPECT_EQ(table.getWaveformSampleLength(sine->name), 3u);
  EXPECT_EQ(table.getWaveformSampleLength("file"), 0u);  // samples not loaded here
}

TEST_F(WavetableFrontTest, RenameFindsTheWaveByIdentity) {
  auto a = table.newWaveform(Signal({0.5}, 1), "sine", {});
  auto b = table.newWaveform(Signal({0.5}, 1), "ramp", {});
  // Renaming keeps the former name as an alias, so both names resolve to the same wave.
  table.updateWave(a, "carrier");
  EXPECT_EQ(a->name, "carrier");
  EXPECT_EQ(table.getWaveformByName(std::string("carrier")), a);
  // Variables of the program still hold the former name.
  EXPECT_EQ(table.getWaveformByName(std::string("__sine_0_0")), a);

  // A wave may be renamed to its current name or to one of its own former names.
  table.updateWave(a, "carrier");  // its own name
  EXPECT_EQ(table.getWaveformByName(std::string("carrier")), a);
  table.updateWave(a, "__sine_0_0");  // a former name of its own
  EXPECT_EQ(a->name, "__sine_0_0");
  table.updateWave(a, "carrier");
  EXPECT_EQ(a->name, "carrier");
  // Another wave may take neither a current name nor a former name of a. A refused rename leaves
  // b's name unchanged.
  EXPECT_EQ(wavetableFailure([&] { table.updateWave(b, "__sine_0_0"); }),
            "waveform name __sine_0_0 is already in use, please make sure to use unique waveform names.");

  EXPECT_EQ(wavetableFailure([&] { table.updateWave(b, "carrier"); }),
            "waveform name carrier is already in use, please make sure to use unique waveform names.");
  EXPECT_EQ(b->name, "__ramp_0_1");
  EXPECT_EQ(table.getWaveformByName(std::string("carrier")), a);

  // A duplicate file wave is not indexed under its name: renaming it must
  // move it, not the first wave of the table or of that name.
  auto fileA = table.newWaveformFromFile("f", "f1.csv", Type::CSV);
  auto fileB = table.newWaveformFromFile("f", "f2.csv", Type::CSV);
  // The rename has to find fileB by identity, since the name "f" resolves to fileA.
  table.updateWave(fileB, "g");
  EXPECT_EQ(table.getWaveformByName(std::string("g")), fileB);
  EXPECT_EQ(table.getWaveformByName(std::string("f")), fileA);  // not taken over by fileB
  EXPECT_EQ(fileA->name, "f");
  EXPECT_EQ(table.getWaveformByName(std::string("carrier")), a);

  auto stranger = std::make_shared<WaveformFront>("x", Type::GEN, vexor::testing::kaltor());
  // A wave outside the table is refused, and the message quotes its current name 'x'; "y" is not
  // registered.
  EXPECT_EQ(wavetableFailure([&] { table.updateWave(stranger, "y"); }),
            "no waveform with the name 'x' found");
  EXPECT_FALSE(table.waveformExists("y"));
}

TEST_F(WavetableFrontTest, LoadWaveformReadsCsvFilesOnce) {
  test::TempFolder folder;
  auto path = folder.writeFile("w.csv", "0.5\n0.25\n");
  auto csv = table.newWaveformFromFile("w", path, Type::CSV);
  // A CSV file is read into the wave's samples only when it has none yet.
  table.loadWaveform(csv);
  EXPECT_EQ(csv->signal.samples, (std::vector<double>{0.5, 0.25}));

  folder.writeFile("w.csv", "0.125\n");
  table.loadWaveform(csv);  // has samples: not read again
  EXPECT_EQ(csv->signal.samples, (std::vector<double>{0.5, 0.25}));

  auto raw = table.newWaveformFromFile("r", path, Type::RAW);
  // A RAW file given the same path leaves the samples empty.
  table.loadWaveform(raw);
  EXPECT_TRUE(raw->signal.samples.empty());

  // A CSV file whose only line starts with % yields no samples and is reported as empty, with the
  // file name in the message.
  auto bad = table.newWaveformFromFile("bad", folder.writeFile("bad.csv", "% nothing\n"), Type::CSV);
  EXPECT_EQ(wavetableFailure([&] { table.loadWaveform(bad); }),
            "CSV file '" + bad->file->fileName + "' exists but is empty");
}

TEST_F(WavetableFrontTest, LoadWaveformFillsReserveOnlyWaves) {
  auto placeholder = table.newWaveformFromFile("p", "p.csv", Type::CSV);
  // A reserve-only signal of four samples with two channels' marker bits is loaded as 4 × 2 = 8
  // zero samples and 8 zero markers.
  placeholder->signal = Signal(Signal::ReserveOnly{}, 4, MarkerBitsPerChannel{0, 0});
  table.loadWaveform(placeholder);  // zero-filled, so the file is not read
  EXPECT_EQ(placeholder->signal.samples, std::vector<double>(8, 0.0));
  EXPECT_EQ(placeholder->signal.markers, std::vector<uint8_t>(8, 0));
}

// The expectations fit usage kept per key, where each call replaces the value for its key. The
// result is true only while the total stays below the wave memory.
TEST_F(WavetableFrontTest, DioTableUsageStaysBelowWaveMemory) {
  std::size_t memory = vexor::testing::kaltor().waveMemorySize;
  EXPECT_TRUE(table.updateDioTableUsage(0, memory / 2));
  EXPECT_FALSE(table.updateDioTableUsage(1, memory - memory / 2));  // exactly full
  // Key 1's value is replaced, so the total drops to half the memory plus one.
  EXPECT_TRUE(table.updateDioTableUsage(1, 1));
  // SIZE_MAX is refused rather than wrapping the total around to a small value.
  EXPECT_FALSE(table.updateDioTableUsage(2, SIZE_MAX));
}

TEST_F(WavetableFrontTest, MemorySizeCountsWavesMarkedForLoad) {
  auto loaded = table.newWaveform(Signal(std::vector<double>(100, 0.5), 1), "sine", {});
  auto idle = table.newWaveform(Signal(std::vector<double>(100, 0.5), 1), "ramp", {});
  loaded->load = true;
  // Only waves with load set count toward the memory size. toString joins every wave in table
  // order, whether loaded or not.
  EXPECT_EQ(table.getMemorySize(), loaded->getSizePerDevice());
  EXPECT_GT(table.getMemorySize(), 0u);
  EXPECT_EQ(table.toString(), loaded->toString() + idle->toString());
}

// A declared wave is generated but names no function: no call finds it.
TEST_F(WavetableFrontTest, DeclaredWavesAreNeverReused) {
  table.newEmptyWaveform("w");
  // The empty function name finds nothing, either through the index or through the full scan.
  EXPECT_EQ(table.getWaveformByFunDescr("", {}), nullptr);
  EXPECT_EQ(table.getManager().scanForFront("", {}), nullptr);
}

// The reuse index must give what comparing with every wave in order gives:
// calls drawn from a few near-equal doubles (equality within 2^-52 is not
// transitive), kinds, counts and copies, some waves marked modified.
TEST_F(WavetableFrontTest, ReuseIndexAnswersAsTheFullScan) {
  const double base = std::ldexp(1.0, -41);  // on an edge of the index's grid
  // The pool mixes values just apart within 2^-52, an int 1 beside a double 1.0, a bool, a string
  // and NaN, so equality across kinds and NaN is covered.
  const std::vector<Value> pool = {
      Value(base), Value(base + std::ldexp(0.75, -52)), Value(base + std::ldexp(1.5, -52)),
      Value(base - std::ldexp(0.75, -52)), Value(0.5), Value(std::nextafter(0.5, 1.0)),
      Value(1.0), Value(1.0 - std::ldexp(1.0, -53)), Value(2.5), Value(1), Value(true),
      Value("w"), Value(std::nan(""))};
  // A fixed seed keeps every run of the test the same.
  std::mt19937 engine(11);
  auto draw = [&] {
    // Each call gets zero to two arguments.
    std::vector<Value> args(engine() % 3);
    for (auto& v : args) v = pool[engine() % pool.size()];
    return args;
  };
  const char* names[] = {"sine", "gauss"};
  for (int i = 0; i < 600; ++i) {
    auto wave = table.newWaveform(Signal(), names[engine() % 2], draw());
    // About a quarter of the waves are marked modified and about an eighth are copied, so the
    // index must skip modified waves and see copies.
    if (engine() % 4 == 0) wave->modified = true;
    if (engine() % 8 == 0) table.copyWaveform(wave);
  }
  int found = 0;
  for (int i = 0; i < 3000; ++i) {
    const char* name = names[engine() % 2];
    auto args = draw();
    auto indexed = table.getWaveformByFunDescr(name, args);
    EXPECT_EQ(indexed, table.getManager().scanForFront(name, args));
    found += indexed != nullptr;
  }
  // Requiring more than 1000 hits keeps the check from comparing mostly null results.
  EXPECT_GT(found, 1000);
}

}  // namespace
