/*
 * Tests asmPlay, which leaves an empty placeholder entry whose node holds the slot names, the
 * device index, the registers, the length and a PlayConfig. It also marks the played wave for
 * loading and writes the play-configuration word into it. A Bench builds an AsmCommands over its
 * own wavetable holding three preset waves, so each case starts fresh and can tell exactly which
 * wave changed. Both generations run the same cases and differ only in the config's marker bits
 * and the stored word. Refused plays must throw ResourcesException and leave every wave as it was.
 */
#include "eval/AsmCommands.h"

#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/Resources.h"
#include "waveforms/Signal.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableFront.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexor {
namespace {

using Slots = std::vector<std::optional<std::string>>;

// Preset into every wave, so any wave still holding it afterwards is known not to have been
// written by the play.
constexpr int32_t kPresetWord = 77;

// An emitter of two device slots per node at line 9 over its own wavetable,
// which holds three waves: "pair" (two channels using markers 1 and 2),
// "single" (one channel using marker 1) and "indexed" (one channel, explicit
// wave index 5). Every wave starts with the play-configuration word 77.
struct Bench {
  // Members are built in declaration order, which these initialisers rely on: the table needs
  // constants and the commands need the table.
  explicit Bench(AwgDeviceType kind)
      : constants(getDeviceConstants(kind)),
        table(std::make_shared<WavetableFront>(constants, 0, 0, "")),
        commands(config(kind), table, {}) {
    commands.currentLine = 9;
    // The "indexed" wave is the only one with waveIndex set, which the explicit-index test relies
    // on.
    add("pair", 2, {1, 2});
    add("single", 1, {1});
    add("indexed", 1, {0})->waveIndex = 5;
  }

  // A channel grouping of 2 gives every node two device slots. This is where the count of 2 in the
  // refusal messages comes from when the wave list is not longer.
  static AWGCompilerConfig config(AwgDeviceType kind) {
    AWGCompilerConfig c;
    c.deviceType = kind;
    c.channelGrouping = 2;
    return c;
  }

  std::shared_ptr<WaveformFront> add(const std::string& name, uint16_t channels,
                                     std::vector<uint8_t> markerBits) {
    auto w = table->newWaveform(name, Signal(), "sine", {});
    w->signal.channels = channels;
    w->signal.markerBits = std::move(markerBits);
    w->playConfig = kPresetWord;
    return w;
  }

  // The lookup goes by name, so it returns whichever wave the table resolves that name to; an
  // empty name gives null and stands for an empty slot.
  std::shared_ptr<WaveformFront> wave(const std::string& name) const {
    return name.empty() ? nullptr : table->getWaveformByName(name);
  }

  // One element per name, null for an empty name.
  std::vector<std::shared_ptr<WaveformFront>> waves(const std::vector<std::string>& names) const {
    std::vector<std::shared_ptr<WaveformFront>> list;
    for (const auto& name : names) list.push_back(wave(name));
    return list;
  }

  const DeviceConstants constants;
  std::shared_ptr<WavetableFront> table;
  AsmCommands commands;
};

// Plays of the same arguments on both generations. The word is what the
// played wave keeps afterwards: the first generation drives no marker bits.
TEST(AsmCommandsPlayTest, LeavesPlayNodesAndStoresTheWordInThePlayedWave) {
  const struct {
    const char* what;
    std::vector<std::string> waves;
    int deviceIndex;
    bool secondChannel, hold;
    int rate;
    unsigned suppress;
    bool is4Channel;
    unsigned trigger;
    Slots slots;
    const char* played;  // the wave marked for loading, "" for a dummy play
    uint32_t channelMask;
    uint32_t markerBitsKaltor;
    uint32_t wordDoravi, wordKaltor;
  } cases[] = {
      {"two channels with rate and trigger", {"pair", ""}, 0, false, false, 2, 0, false, 1,
       {"pair", std::nullopt}, "pair", 3, 13, 0x1000000B, 0x1D00000B},
      {"one channel on the second, default rate, four-channel mode", {"", "single"}, 1, true,
       false, -1, 5, true, 0, {std::nullopt, "single"}, "single", 2, 4, 0x00600142, 0x04600142},
      {"hold: one channel, hold suppress value, dummy bit", {"pair", ""}, 0, false, true, 0, 9,
       false, 0, {"pair", std::nullopt}, "pair", 3, 13, 0x00809F01, 0x0D809F01},
      {"a rate beyond the field keeps its low bits", {"single", "pair"}, 0, false, false, 17, 0,
       false, 2, {"single", "pair"}, "single", 1, 1, 0x20000005, 0x21000005},
      {"nothing at the device index", {"pair", ""}, 1, false, false, 2, 0, false, 0,
       {"pair", std::nullopt}, "", 0, 0, 0, 0},
      {"negative device index", {"pair", "single"}, -1, false, false, 2, 0, false, 0,
       {"pair", "single"}, "", 0, 0, 0, 0},
      {"no waves: the node's own empty slots", {}, 0, true, false, 2, 0, false, 0,
       {std::nullopt, std::nullopt}, "", 0, 0, 0, 0},
      {"more waves than devices", {"", "", "single"}, 2, false, false, 0, 0, false, 0,
       {std::nullopt, std::nullopt, "single"}, "single", 1, 1, 0x00000001, 0x01000001},
  };
  // Each case is rebuilt on a fresh Bench for each generation, so a word written in one case
  // cannot leak into the next.
  for (AwgDeviceType kind : {AwgDeviceType::Doravi, AwgDeviceType::Kaltor}) {
    const bool kaltor = kind == AwgDeviceType::Kaltor;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (kaltor ? " (kaltor)" : " (doravi)"));
      Bench bench(kind);
      // By the node checks below, the arguments after suppress are the four-channel flag, index
      // offset register 4, length 96, length register 6 and the trigger. The fourth argument is
      // true, which the config's now flag must reflect.
      const AsmList::Asm entry =
          bench.commands.asmPlay(bench.waves(c.waves), c.deviceIndex, c.secondChannel, true,
                                 c.hold, c.rate, c.suppress, c.is4Channel, 4, 96, 6, c.trigger);
      EXPECT_EQ(entry.instruction.command, Assembler::EMPTY);
      EXPECT_EQ(entry.line, 9);
      ASSERT_NE(entry.node, nullptr);
      const Node& node = *entry.node;
      EXPECT_EQ(node.type, Node::NodeType::play);
      EXPECT_EQ(node.asmId, entry.id);
      EXPECT_EQ(node.wavesPerDev, c.slots);
      EXPECT_EQ(node.deviceIndex, c.deviceIndex);
      EXPECT_EQ(node.indexOffsetReg, AsmRegister(4));
      EXPECT_EQ(node.length, 96);
      EXPECT_EQ(node.lengthReg, AsmRegister(6));

      // An empty played name means no wave is marked and the play is a dummy: this holds for a
      // null slot at the device index, a negative index, and an empty wave list.
      const bool dummy = *c.played == '\0';
      const PlayConfig& config = node.config;
      EXPECT_EQ(config.channelMask, c.channelMask);
      // The first generation drives no marker bits, so its field stays 0 whatever the wave's
      // marker bytes are.
      EXPECT_EQ(config.markerBits, kaltor ? c.markerBitsKaltor : 0u);
      EXPECT_EQ(config.dummy, dummy);
      EXPECT_EQ(config.hold, c.hold);
      EXPECT_TRUE(config.now);
      EXPECT_EQ(config.rate, c.rate);
      EXPECT_EQ(config.suppress, c.suppress);
      EXPECT_EQ(config.is4Channel, c.is4Channel);
      EXPECT_EQ(config.trigger, c.trigger);
      EXPECT_EQ(config.precompFlags, 0u);

      for (const char* name : {"pair", "single", "indexed"}) {
        const auto w = bench.wave(name);
        const bool played = std::string(name) == c.played;
        EXPECT_EQ(w->load, played) << name;
        // The second-generation word is the first's with the marker bits added from bit 24 up. For
        // example, 0x1D00000B is 0x1000000B plus 13 << 24, and 0x04600142 is 0x00600142 plus 4 <<
        // 24.
        const uint32_t word = played ? (kaltor ? c.wordKaltor : c.wordDoravi) : kPresetWord;
        EXPECT_EQ(static_cast<uint32_t>(w->playConfig), word) << name;
      }
    }
  }
}

// The word of a wave with an explicit index belongs to the wave-index call.
TEST(AsmCommandsPlayTest, KeepsTheWordOfAWaveWithAnExplicitIndex) {
  // A real wave at a valid index is marked for loading, but because waveIndex is set it keeps the
  // preset word instead of receiving the play's word.
  Bench bench(AwgDeviceType::Kaltor);
  const auto w = bench.wave("indexed");
  bench.commands.asmPlay({w}, 0, false, false, false, 3, 0, false, -1, 0, -1, 0);
  EXPECT_TRUE(w->load);
  EXPECT_EQ(w->playConfig, kPresetWord);
}

// The slot keeps the name; the wave that is marked is the one the wavetable
// resolves the name to (the first of two file waves of one name).
TEST(AsmCommandsPlayTest, LooksThePlayedWaveUpByName) {
  // Both file waves are named "file", and the table resolves that name to the first. So the mask
  // comes from its two channels (3), and it is the one marked with word 3, while the wave actually
  // passed stays unloaded.
  Bench bench(AwgDeviceType::Kaltor);
  const auto first = bench.table->newWaveformFromFile("file", "a.csv", Waveform::File::Type::CSV);
  const auto second = bench.table->newWaveformFromFile("file", "b.csv", Waveform::File::Type::CSV);
  first->signal.channels = 2;
  second->signal.channels = 1;
  const AsmList::Asm entry =
      bench.commands.asmPlay({second, nullptr}, 0, false, false, false, 0, 0, false, -1, 0, -1, 0);
  EXPECT_EQ(entry.node->wavesPerDev[0], "file");
  EXPECT_EQ(entry.node->config.channelMask, 3u);
  EXPECT_TRUE(first->load);
  EXPECT_EQ(first->playConfig, 3);
  EXPECT_FALSE(second->load);
}

// A slot the node does not have, or a wave the wavetable does not know,
// cannot be planned; the refusal changes no wave.
TEST(AsmCommandsPlayTest, RefusesPlaysThePlannerCouldNotResolve) {
  // Built outside any wavetable, so the lookup of its name fails and the play is refused.
  const auto stray = std::make_shared<WaveformFront>(
      "ghost", Waveform::File::Type::GEN, getDeviceConstants(AwgDeviceType::Kaltor));
  const struct {
    const char* what;
    std::vector<std::string> waves;
    bool stray;  // a wave outside the wavetable in slot 0
    int deviceIndex;
    bool withTable;
    const char* message;
  } cases[] = {
      {"device index past the waves", {"pair", "single"}, false, 2, true,
       "invalid device nr 2, just 2 devices activated"},
      {"device index past the device count", {}, false, 2, true,
       "invalid device nr 2, just 2 devices activated"},
      {"device index past a longer wave list", {"", "", "single"}, false, 3, true,
       "invalid device nr 3, just 3 devices activated"},
      {"wave not in the wavetable", {"", "single"}, true, 0, true,
       "no waveform with the name 'ghost' found"},
      {"no wavetable at all", {"pair", ""}, false, 0, false,
       "no waveform with the name 'pair' found"},
  };
  // The count in the device-index message follows the wave list once that list is longer than the
  // two slots: three waves give "just 3 devices activated".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench bench(AwgDeviceType::Kaltor);
    auto waves = bench.waves(c.waves);
    if (c.stray) waves[0] = stray;
    AWGCompilerConfig config = Bench::config(AwgDeviceType::Kaltor);
    // Without a wavetable every named wave fails lookup, so the played slot's name "pair" appears
    // in the message.
    AsmCommands tableless(config, nullptr, {});
    AsmCommands& commands = c.withTable ? bench.commands : tableless;
    try {
      commands.asmPlay(waves, c.deviceIndex, false, false, false, 0, 0, false, -1, 0, -1, 0);
      ADD_FAILURE() << "not refused";
    } catch (const ResourcesException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The bench's waves still show no load and the preset word, so the refusal came before any
    // wave was written.
    for (const auto& w : bench.waves({"pair", "single", "indexed"})) {
      EXPECT_FALSE(w->load) << w->name;
      EXPECT_EQ(w->playConfig, kPresetWord) << w->name;
    }
    EXPECT_FALSE(stray->load);
  }
}

}  // namespace
}  // namespace vexor
