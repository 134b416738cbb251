/*
 * Tests the back wavetable built from a front table. It takes over the front's waves and, for the
 * waves marked as used, assigns implicit indices with filler waves for the holes, aligns lengths,
 * computes allocation sizes, places waves at addresses in plain, mapped or FIFO mode, visits them
 * in a chosen order and writes a JSON index or a round-trippable JSON form. The Tables helper
 * fills a front table, and each back() call builds a new back table with every wave marked used.
 * Waves added afterwards therefore appear only after the next back(), and t[...] reads the latest
 * back table.
 */
#include "waveforms/WavetableIR.h"

#include "DeviceConstantsFixture.h"
#include "WavetableFailure.h"
#include "waveforms/Signal.h"
#include "waveforms/WavetableException.h"
#include "waveforms/WavetableFront.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <limits>

using namespace vexor;
using vexor::testing::doravi;
using vexor::testing::kaltor;
using Type = Waveform::File::Type;

namespace {

constexpr uint32_t doraviStart = 0xD0000000;
constexpr uint32_t kaltorStart = 0x80000000;

// One channel of n samples without data (one 16-bit word each).
Signal samples(std::size_t n) {
  return Signal(Signal::ReserveOnly{}, n, MarkerBitsPerChannel(1, 0));
}

using vexor::testing::wavetableFailure;

// A front table to fill, and the back table made from it with every wave
// used, in table order.
struct Tables {
  // constants is held by reference and must outlive the Tables object.
  explicit Tables(const DeviceConstants& constants, uint32_t start)
      : constants(constants), start(start), front(constants, start, 0, "") {}

  // A generated wave marked for load.
  std::shared_ptr<WaveformFront> wave(const std::string& name, Signal signal, int index = -1) {
    // The explicit-name overload is used, so helper waves take no value from the front's name
    // counter.
    auto wave = front.newWaveform(name, signal, "gen", {});
    wave->load = true;
    wave->waveIndex = index;
    return wave;
  }

  WavetableIR& back() {
    // Each call replaces the previous back table, so a reference taken from t[...] before a later
    // back() points into the destroyed table.
    table = std::make_unique<WavetableIR>(front, constants, start, 0, "", cancel);
    // Every back wave is marked used, in table order; a test may narrow this set afterwards.
    table->setUsedWaveforms({table->begin(), table->end()});
    return *table;
  }

  // The lookup result is dereferenced unchecked, so the name must exist in the current back table.
  WaveformIR& operator[](const std::string& name) const { return *table->getWaveformByName(name); }

  // Names of the used waves in the given order.
  std::vector<std::string> visit(WaveOrder order) const {
    std::vector<std::string> names;
    // Only used waves are visited, in the order requested.
    table->forEachUsedWaveform([&](const auto& wave) { names.push_back(wave->name); }, order);
    return names;
  }

  const DeviceConstants& constants;
  uint32_t start;
  WavetableFront front;
  std::weak_ptr<CancelCallback> cancel;
  std::unique_ptr<WavetableIR> table;
};

TEST(WavetableIRTest, ImplicitIndicesFillTheHolesWithPlaceholders) {
  Tables t(kaltor(), kaltorStart);
  t.front.setLineNr(5);
  t.front.newWaveform(samples(64), "sine", {});  // __sine_5_0, not used
  t.wave("a", samples(64));
  t.wave("b", samples(64));
  t.wave("c", samples(64), 3);
  auto& table = t.back();
  // Narrowing the used set to a, b and c keeps the unused sine wave out of indexing.
  table.setUsedWaveforms({table.getWaveformByName("a"), table.getWaveformByName("b"),
                          table.getWaveformByName("c")});
  table.assignWaveIndexImplicit();

  // a and b take 0 and 1. c was given 3, which leaves index 2 as a hole.
  EXPECT_EQ(t["a"].waveIndex, 0);
  EXPECT_EQ(t["b"].waveIndex, 1);
  auto filler = table.getWaveformByName("__filler_5_1");
  ASSERT_TRUE(filler);  // the back table goes on with the front's counter
  EXPECT_EQ(filler->waveIndex, 2);
  EXPECT_TRUE(filler->load);
  EXPECT_EQ(filler->genFunc, "filler");
  EXPECT_EQ(filler->type, Type::GEN);
  EXPECT_TRUE(filler->signal.reserveOnly);
  EXPECT_EQ(filler->signal.channels, 1);
  EXPECT_EQ(filler->signal.length, kaltor().minPlayLength);
  EXPECT_EQ(t.visit(WaveOrder::Index), (std::vector<std::string>{"a", "b", "__filler_5_1", "c"}));
  // The table holds four front waves plus the one filler.
  EXPECT_EQ(table.size(), 5u);

  // With no explicit index there is no hole, so no filler is added.
  Tables plain(kaltor(), kaltorStart);
  for (const char* name : {"x", "y", "z"}) plain.wave(name, samples(64));
  plain.back().assignWaveIndexImplicit();
  EXPECT_EQ(plain.visit(WaveOrder::Index), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(plain["z"].waveIndex, 2);
  EXPECT_EQ(plain.table->size(), 3u);  // no filler
}

TEST(WavetableIRTest, IndicesAreBoundedByTheTableSize) {
  Tables t(kaltor(), kaltorStart);
  // 16001 waves are added; indices 0 to 15999 are assigned before index 16000 is refused.
  for (int i = 0; i <= 16000; ++i) t.wave("w" + std::to_string(i), Signal());
  EXPECT_EQ(wavetableFailure([&] { t.back().assignWaveIndexImplicit(); }),
            "waveform index exceeds wavetable size");
  EXPECT_EQ(t["w15999"].waveIndex, 15999);
}

TEST(WavetableIRTest, LengthsAreAlignedAndSizedPerDevice) {
  struct Row {
    const DeviceConstants& constants;
    std::size_t length;
    uint16_t channels;
    std::size_t aligned;
    uint32_t allocation;
  };
  // For example, 100 samples on two channels align to 112, pack to 2 bytes × 112 × 2 = 448 bytes
  // and get 448 allocated. On kaltor, 33 samples align to 48, pack to 96 bytes and get 128, and a
  // length of 0 stays 0.
  const Row rows[] = {
      {kaltor(), 0, 1, 0, 0},      {kaltor(), 1, 1, 32, 64},    {kaltor(), 33, 1, 48, 128},
      {kaltor(), 100, 2, 112, 448}, {doravi(), 17, 1, 24, 64},   {doravi(), 3, 3, 16, 128},
  };
  for (const auto& row : rows) {
    Tables t(row.constants, 0);
    t.wave("w", Signal(std::vector<double>(row.length * row.channels, 0.25), row.channels));
    auto& table = t.back();
    table.alignWaveformSizes();
    table.assignWaveformAllocationSizes();
    EXPECT_EQ(t["w"].signal.length, row.aligned) << row.length;
    // Each sample takes two bytes per channel.
    EXPECT_EQ(t["w"].signal.packedBytes(), 2 * row.aligned * row.channels) << row.length;
    EXPECT_EQ(t["w"].allocationSize, row.allocation) << row.length;
  }
}

TEST(WavetableIRTest, UsedWavesMustBeMarkedForLoad) {
  const std::string message = "waveform idle is in the used waveforms list but is not marked for load";
  Tables t(kaltor(), kaltorStart);
  t.wave("idle", samples(64))->load = false;
  // Both the sizing pass and the placing pass refuse a used wave that is not marked for load.
  EXPECT_EQ(wavetableFailure([&] { t.back().assignWaveformAllocationSizes(); }), message);
  EXPECT_EQ(wavetableFailure([&] { t.back().allocateWaveforms(true); }), message);
}

TEST(WavetableIRTest, ACancelledCompilationSkipsEveryWave) {
  struct Stop : CancelCallback {
    bool isCancelled() override { return true; }
  };
  auto stop = std::make_shared<Stop>();
  Tables t(kaltor(), kaltorStart);
  // cancel is a weak_ptr, and stop keeps the callback alive for the whole test.
  t.cancel = stop;
  t.wave("idle", samples(64))->load = false;  // would stop both passes
  auto& table = t.back();
  // Cancellation makes both passes skip every wave, so the idle wave raises no error, gets no size
  // and leaves the next segment address at the start.
  EXPECT_EQ(wavetableFailure([&] { table.assignWaveformAllocationSizes(); }), "no failure");
  EXPECT_EQ(t["idle"].allocationSize, 0u);
  EXPECT_EQ(wavetableFailure([&] { table.allocateWaveforms(true); }), "no failure");
  EXPECT_EQ(table.getNextSegmentAddress(), kaltorStart);
}

TEST(WavetableIRTest, PlainPlacementPacksSmallWavesBehindAHeader) {
  Tables t(doravi(), doraviStart);
  t.wave("c", samples(4096), 2);  // 8192 bytes
  t.wave("a", samples(512), 0);   // 1024 bytes
  t.wave("b", samples(256), 1);   // 512 bytes
  t.wave("empty", Signal(), 3);
  auto& table = t.back();
  // Plain placement (not mapped) leaves room before the first wave and places waves by index.
  table.updateWaveforms(false, false);

  struct Row {
    const char* name;
    uint32_t address;
    uint32_t alignment;
    bool cached;
  };
  // a starts 4096 bytes after the start. b's 512 bytes fit right after a's 1024 on the same
  // 4096-byte line, with 64-byte alignment, and are not cached. c begins at the next line
  // boundary, and the empty wave follows c's 8192 bytes.
  const Row rows[] = {
      {"a", doraviStart + 4096, 4096, true},
      {"b", doraviStart + 5120, 64, false},  // packed: its line holds a
      {"c", doraviStart + 8192, 4096, true},
      {"empty", doraviStart + 16384, 4096, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(t[row.name].globalAddress, row.address) << row.name;
    EXPECT_EQ(t[row.name].alignment, row.alignment) << row.name;
    EXPECT_EQ(t[row.name].cached, row.cached) << row.name;
  }
  EXPECT_EQ(table.getFirstWaveformOffset(), doraviStart + 4096);
  // The used span is a's line plus c's 8192 bytes: 4096 + 8192 = 12288 past the first wave.
  EXPECT_EQ(table.getNextSegmentAddress(), doraviStart + 4096 + 12288);
}

TEST(WavetableIRTest, MappedPlacementHasNoHeaderAndKeepsTableOrder) {
  Tables t(kaltor(), kaltorStart);
  t.wave("c", samples(4096), 2);
  t.wave("a", samples(512), 0);
  t.wave("b", samples(256), 1);
  auto& table = t.back();
  // Mapped placement packs waves back to back in table order from the start: c takes 8192 bytes, a
  // 1024 and b 512, which ends at +9728.
  table.updateWaveforms(false, true);
  EXPECT_EQ(t["c"].globalAddress, kaltorStart);
  EXPECT_EQ(t["a"].globalAddress, kaltorStart + 8192);
  EXPECT_EQ(t["b"].globalAddress, kaltorStart + 9216);
  EXPECT_EQ(table.getFirstWaveformOffset(), kaltorStart);
  EXPECT_EQ(table.getNextSegmentAddress(), kaltorStart + 9728);
  EXPECT_EQ(t.visit(WaveOrder::Address), (std::vector<std::string>{"c", "a", "b"}));
}

// Addresses are 32-bit: a placement that would pass the top is refused, not
// wrapped to a low address.
TEST(WavetableIRTest, PlainPlacementStopsAtTheTopOfTheAddressSpace) {
  struct Row {
    bool mapped;
    uint32_t start;
    std::size_t samples;
    bool fits;
  };
  // In plain mode, 0xFFFFE000 plus the 4096-byte gap leaves 4096 bytes, and 2048 samples need
  // 4096, so the wave would end exactly at 2^32. Starting from 0xFFFFD000 it ends at 0xFFFFF000.
  const Row rows[] = {
      {true, 0xFFFFFF00, 64, true},     // ends at 0xFFFFFF80
      {true, 0xFFFFFF00, 128, false},   // would end at 2^32
      {false, 0xFFFFE000, 2048, false}, // fits, but not behind the header
      {false, 0xFFFFD000, 2048, true},
      {false, 0xFFFFE000, 4096, false},
  };
  for (const auto& row : rows) {
    Tables t(doravi(), row.start);
    t.wave("w", samples(row.samples));
    auto& table = t.back();
    // The lambda must run inside wavetableFailure, so a refusal is returned as text rather than
    // thrown out of the test.
    std::string result = wavetableFailure([&] { table.allocateWaveforms(row.mapped); });
    EXPECT_EQ(result, row.fits ? "no failure" : "Waveform allocation error: Out of memory")
        << std::hex << row.start;
    if (row.fits) {
      EXPECT_GE(t["w"].globalAddress, row.start);
      EXPECT_GE(table.getNextSegmentAddress(), t["w"].globalAddress);
    }
  }
}

TEST(WavetableIRTest, FifoPlacesResidentWavesFirst) {
  Tables t(kaltor(), kaltorStart);
  t.wave("reload", samples(512));         // 1024 bytes
  t.wave("fixed", samples(4096));         // 8192 bytes
  t.wave("small", samples(256));          // 512 bytes
  t.wave("unused size", Signal());        // 0 bytes: stays unplaced
  auto& table = t.back();
  // Sizes must exist before the fixed flags are set and the waves placed.
  table.assignWaveformAllocationSizes();
  t["fixed"].fixedAllocation = true;
  t["small"].fixedAllocation = true;
  table.updateWaveforms(true, true);

  // Fixed waves are placed first in table order: fixed fills 8192 bytes, and small takes the next
  // line for itself.
  EXPECT_EQ(t["fixed"].globalAddress, kaltorStart);
  EXPECT_TRUE(t["fixed"].cached);
  EXPECT_EQ(t["small"].globalAddress, kaltorStart + 8192);  // claims a line of its own
  EXPECT_TRUE(t["small"].cached);
  // reload is not fixed. It packs directly behind small's 512 bytes and is not cached, so the
  // segment ends at 8704 + 1024 = 9728.
  EXPECT_EQ(t["reload"].globalAddress, kaltorStart + 8704);  // packs behind it
  EXPECT_FALSE(t["reload"].cached);
  // A wave of zero size is never placed and keeps address 0.
  EXPECT_EQ(t["unused size"].globalAddress, 0u);
  EXPECT_EQ(table.getNextSegmentAddress(), kaltorStart + 9728);
  EXPECT_EQ(table.getFirstWaveformOffset(), kaltorStart);
}

// One resident wave on line 0 and reloadable waves of two lines each on
// lines 2 to 255 leave line 1 as the only free line: no further wave can
// claim lines, so each goes to the first line boundary whose two lines hold
// no resident wave.
TEST(WavetableIRTest, FifoWithOneIsolatedFreeLine) {
  Tables t(kaltor(), kaltorStart);
  t.wave("fixed", samples(2048));
  for (int i = 0; i < 130; ++i) t.wave("w" + std::to_string(i), samples(4096));
  auto& table = t.back();
  table.assignWaveformAllocationSizes();
  t["fixed"].fixedAllocation = true;
  table.allocateWaveformsForFifo();

  EXPECT_EQ(t["fixed"].globalAddress, kaltorStart);
  EXPECT_EQ(t["w0"].globalAddress, kaltorStart + 8192);
  EXPECT_EQ(t["w126"].globalAddress, kaltorStart + 0xFE000);
  EXPECT_TRUE(t["w126"].cached);
  // The waves that follow are two lines (0x2000 bytes) apart; the last ends at 0x105000 + 0x2000 =
  // 0x107000.
  const uint32_t reloaded[] = {0x101000, 0x103000, 0x105000};
  for (int i = 0; i < 3; ++i) {
    const auto& wave = t["w" + std::to_string(127 + i)];
    EXPECT_EQ(wave.globalAddress, kaltorStart + reloaded[i]) << wave.name;
    EXPECT_FALSE(wave.cached) << wave.name;
  }
  EXPECT_EQ(table.getNextSegmentAddress(), kaltorStart + 0x107000);
}

TEST(WavetableIRTest, FifoRefusalsNearTheTop) {
  for (bool fixed : {true, false}) {
    // The first wave fills 0xFFFFE000 to 0xFFFFF000, which leaves 4096 bytes below 2^32 for an
    // 8192-byte wave. Fixed and reloadable waves are refused with different messages.
    Tables t(kaltor(), 0xFFFFE000);
    t.wave("first", samples(2048));
    t.wave("second", samples(4096));
    auto& table = t.back();
    table.assignWaveformAllocationSizes();
    t["second"].fixedAllocation = fixed;
    EXPECT_EQ(wavetableFailure([&] { table.allocateWaveformsForFifo(); }),
              fixed ? "Waveform allocation error: Waveforms requiring fixed allocation exceed "
                      "cache memory size"
                    : "Waveform allocation error: Out of memory");
  }
  // A table whose only wave is empty places nothing and leaves the next segment address at the
  // start.
  Tables none(kaltor(), kaltorStart);
  none.wave("empty", Signal());
  auto& table = none.back();
  table.assignWaveformAllocationSizes();
  table.allocateWaveformsForFifo();
  EXPECT_EQ(table.getNextSegmentAddress(), kaltorStart);
}

TEST(WavetableIRTest, VisitsAreStableSorts) {
  Tables t(kaltor(), kaltorStart);
  // Addresses set on the front waves are carried into the back table.
  t.wave("p", samples(64), 2)->globalAddress = 300;
  t.wave("q", samples(64), 0)->globalAddress = 100;
  t.wave("r", samples(64), 1)->globalAddress = 300;
  t.back();
  EXPECT_EQ(t.visit(WaveOrder::Table), (std::vector<std::string>{"p", "q", "r"}));
  EXPECT_EQ(t.visit(WaveOrder::Index), (std::vector<std::string>{"q", "r", "p"}));
  // p and r share address 300 and keep their table order, so the sort is stable.
  EXPECT_EQ(t.visit(WaveOrder::Address), (std::vector<std::string>{"q", "p", "r"}));
  // An order value outside the enum falls back to table order.
  EXPECT_EQ(t.visit(static_cast<WaveOrder>(7)), (std::vector<std::string>{"p", "q", "r"}));
  // Calling an empty std::function throws bad_function_call.
  EXPECT_THROW(t.table->forEachUsedWaveform(nullptr, WaveOrder::Table), std::bad_function_call);
}

TEST(WavetableIRTest, WaveIndexText) {
  Tables empty(kaltor(), kaltorStart);
  empty.wave("idle", samples(64))->load = false;
  empty.wave("nothing", Signal());
  // No wave is both loaded and non-empty, so the "waveforms" field becomes an empty string rather
  // than an array.
  EXPECT_EQ(empty.back().getJsonIndex(SampleFormat::Kaltor), "{\"waveforms\":\"\"}\n");

  Tables t(kaltor(), kaltorStart);
  auto sine = t.wave("__sine_3_0", samples(32), 1);
  sine->functionArgs = "sine(32,1)";
  sine->playConfig = -5;
  auto file = t.front.newWaveformFromFile(
      "dir/w\x01\xc3", Signal(std::vector<double>(64), std::vector<uint8_t>(64), {1, 0}),
      "waves/a/b.raw", Type::RAW);
  file->load = true;
  file->waveIndex = 0;
  t.wave("marked", Signal(std::vector<double>(32), std::vector<uint8_t>(32), {3}), 2)
      ->playConfig = 7;
  const std::string expected =
      R"j({"waveforms":[)j"
      R"j({"name":"dir\/w\u0001\u00C3","filename":"waves\/a\/b.raw","function":"","channels":"2",)j"
      R"j("marker_bits":"1;1","length":"32","timestamp":"0000000000000000","play_config":"0"},)j"
      R"j({"name":"__sine_3_0","filename":"","function":"sine(32,1)","channels":"1",)j"
      R"j("marker_bits":"0","length":"32","timestamp":"0000000000000000","play_config":"-5"},)j"
      R"j({"name":"marked","filename":"","function":"","channels":"1",)j"
      R"j("marker_bits":"2","length":"32","timestamp":"0000000000000000","play_config":"7"}]})j"
      "\n";
  EXPECT_EQ(t.back().getJsonIndex(SampleFormat::Kaltor), expected);

  // Waves whose texts need no escape are written into room sized for them:
  // the widest numbers fill it.
  Tables plain(kaltor(), kaltorStart);
  // int32 min is the widest play_config text, and it must still fit the room set aside for it.
  plain.wave("a", Signal(std::vector<double>(32), std::vector<uint8_t>(32), {1, 2}), 0)->playConfig =
      std::numeric_limits<int32_t>::min();
  plain.wave("b", samples(32), 1)->functionArgs = "ones(32)";
  EXPECT_EQ(plain.back().getJsonIndex(SampleFormat::Kaltor),
            R"j({"waveforms":[{"name":"a","filename":"","function":"","channels":"2",)j"
            R"j("marker_bits":"2;2","length":"16","timestamp":"0000000000000000",)j"
            R"j("play_config":"-2147483648"},)j"
            R"j({"name":"b","filename":"","function":"ones(32)","channels":"1",)j"
            R"j("marker_bits":"0","length":"32","timestamp":"0000000000000000","play_config":"0"}]})j"
            "\n");
}

TEST(WavetableIRTest, JsonRoundTripKeepsTheWaves) {
  Tables t(kaltor(), kaltorStart);
  t.front.setLineNr(7);
  auto csv = t.front.newWaveformFromFile("file", "waves/file.csv", Type::CSV);
  // Only the sine wave took a counter value (0); the fillers for the holes below gen's index 4
  // bring the counter to 3, as the head shows.
  csv->file->hash = {1, 2, 3, 4, 5};  // reset by the back table
  t.wave("gen", Signal({0.5, -0.25}, 1), 4);
  t.front.newWaveform(samples(48), "sine", {});
  auto& table = t.back();
  table.assignWaveIndexImplicit();  // adds fillers

  auto json = table.toJson();
  const std::string head = R"({"wavetableManager":{"lineNr":7,"waveIndex":3,"waveforms":[)";
  EXPECT_EQ(boost::json::serialize(json).substr(0, head.size()), head);
  // fromJson must rebuild an equal table.
  auto read = WavetableIR::fromJson(json, kaltor(), kaltorStart, 0, "", {});
  EXPECT_TRUE(*read == table);
  EXPECT_EQ(read->size(), table.size());
  EXPECT_EQ(read->getWaveformByName("gen")->waveIndex, 4);
  int visited = 0;
  read->forEachUsedWaveform([&](const auto&) { ++visited; }, WaveOrder::Table);
  // The used set is not part of the JSON, so the read table visits nothing.
  EXPECT_EQ(visited, 0);

  table.getWaveformByName("gen")->globalAddress = 64;
  // Equality compares placement too, so one changed address breaks it.
  EXPECT_FALSE(*read == table);

  // lineNr written as a double is refused with a system_error, as is an object without the manager
  // key.
  json.as_object()["wavetableManager"].as_object()["lineNr"] = 7.0;
  EXPECT_THROW(WavetableIR::fromJson(json, kaltor(), kaltorStart, 0, "", {}),
               boost::system::system_error);
  EXPECT_THROW(WavetableIR::fromJson(boost::json::object{}, kaltor(), kaltorStart, 0, "", {}),
               boost::system::system_error);
}

}  // namespace

namespace {

// The back table holds the front waves' samples and markers without copying
// them; sizing a wave there gives it its own, and the front keeps its own.
// Padding a back wave counts its zeros: the front keeps its samples as they
// were, and both still share them.
TEST(WavetableIRTest, BackWavesShareTheFrontSamplesWhenPadded) {
  Tables tables(kaltor(), kaltorStart);
  auto front = tables.wave("w", Signal({0.5, -0.5, 0.25}, {1, 0, 1}, MarkerBitsPerChannel{1}));
  WavetableIR& back = tables.back();
  back.alignWaveformSizes();
  // Aligning gives the back wave 32 samples on one channel, so the back wave packs to 64 bytes
  // while the front's 3 samples still pack to 6.
  EXPECT_TRUE(tables["w"].signal.samples.sharesWith(front->signal.samples));
  EXPECT_TRUE(tables["w"].signal.markers.sharesWith(front->signal.markers));
  EXPECT_EQ(front->signal.samples, (std::vector<double>{0.5, -0.5, 0.25}));
  EXPECT_EQ(front->signal.packedBytes(), 6u);
  EXPECT_EQ(tables["w"].signal.packedBytes(), 64u);
}

}  // namespace
