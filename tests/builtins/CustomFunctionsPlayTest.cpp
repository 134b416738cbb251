// The play built-ins on a hand-built table: channel forms and refusals,
// suppress masks, merging, indexed and auxiliary plays, the wave built-ins,
// and configurations of several devices.
#include "BuiltinTable.h"

#include "builtins/CustomFunctions.h"

#include "builtins/CustomFunctionsException.h"
#include "builtins/CustomFunctionsValueException.h"
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/GlobalResources.h"
#include "eval/Resources.h"
#include "eval/StaticResources.h"
#include "frontend/Expression.h"
#include "ir/Node.h"
#include "wavegen/WaveformGenerator.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableException.h"
#include "waveforms/WavetableFront.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vexor {
namespace {

using Arguments = CustomFunctions::ArgumentList;
using EvalPtr = CustomFunctions::EvalPtr;

// A wave argument: its value holds the name that the built-ins look up in the wavetable, and a
// missing name is refused with "does not exist" at that argument's index.
EvalResultValue wave(const std::string& name) {
  return {VarType::eWAVE, VarSubType::eNONE, Value(name), AsmRegister()};
}
EvalResultValue text(const std::string& value) {
  return {VarType::eSTRING, VarSubType::eNONE, Value(value), AsmRegister()};
}
// The type defaults to a constant; passing eCVAR gives a compile-time variable, which the channel
// checks refuse to read as a channel number and instead report as a missing waveform named by the
// formatted number.
EvalResultValue number(double value, VarType type = VarType::eCONST) {
  return {type, VarSubType::eNONE, Value(value), AsmRegister()};
}
// A run-time argument carries no value, only a register; register 7 is the default, and tests that
// check which register a node reads pass their own, e.g. runTime(9) for an indexed offset.
EvalResultValue runTime(int reg = 7) { return {VarType::eVAR, VarSubType::eNONE, Value(), AsmRegister(reg)}; }
// A parameter of a function whose body is checked at its definition.
EvalResultValue parameter(VarType type) {
  // The placeholder value matches the type, 0 for a constant and an empty string for the rest, so
  // the built-in always receives a well-formed value together with the eARG subtype.
  return {type, VarSubType::eARG, type == VarType::eCONST ? Value(0) : Value(""), AsmRegister()};
}

// What a call threw: "", or the text, with " @index" for a refused argument.
std::string failure(const std::function<void()>& f) {
  // Each handled exception kind is flattened to one string so table-driven cases compare a single
  // field; anything else thrown escapes this helper and fails the test.
  try {
    f();
  } catch (const CustomFunctionsValueException& e) {
    // Caught before the general kind so the refused argument's index is appended, e.g. a bad
    // second argument ends in " @1".
    return std::string(e.what()) + " @" + std::to_string(e.getArgumentIndex());
  } catch (const CustomFunctionsException& e) {
    return e.what();
  } catch (const WavetableException& e) {
    // The prefix keeps wavetable refusals apart from built-in refusals in expected strings.
    return std::string("wavetable: ") + e.what();
  }
  // An empty string means the call returned normally, which tests assert with "".
  return "";
}

AWGCompilerConfig playConfigFor(AwgDeviceType kind) {
  // Only the device kind and FIFO allocation are set; every other field keeps its default, and
  // tests that need grouping or a device number change the returned copy.
  AWGCompilerConfig config;
  config.deviceType = kind;
  // FIFO allocation is on for three kinds; PrefetchAndDigitalTriggerPlays turns it off on a Kaltor
  // config and explicit prefetch is then refused.
  config.fifoAllocation = kind == AwgDeviceType::Kaltor || kind == AwgDeviceType::MusaroSg ||
                          kind == AwgDeviceType::MusaroSgNx;
  return config;
}

// A table for one configuration, with waves "w64", "w96", "w100", "w128" of
// one channel and "st" of two channels, 64 samples each.
class Table : public testing::BuiltinTable {
 public:
  // Delegates so that tests needing channel grouping or a device number can pass a full
  // configuration to the other constructor instead.
  explicit Table(AwgDeviceType kind) : Table(playConfigFor(kind)) {}
  explicit Table(const AWGCompilerConfig& configuration) : BuiltinTable(configuration) {
    callLine = 3;
    // Every sample is 0.5, so these waves differ only by length, and each name carries that
    // length: "w100" has 100 samples, which the 8-sample alignment warning in
    // MergedWavesAreExtendedAndReused depends on.
    for (int length : {64, 96, 100, 128}) {
      wavetable->newWaveform("w" + std::to_string(length),
                             Signal(std::vector<double>(static_cast<std::size_t>(length), 0.5), 1),
                             "ones", {Value(length)});
    }
    // 128 values over two channels give 64 samples per channel, so "st" fills two channel slots
    // and is refused wherever a single channel is expected.
    wavetable->newWaveform("st", Signal(std::vector<double>(128, 0.25), 2), "stereo", {});
  }

  // Wavetable refusals count as failures here too.
  std::string failureOf(const std::string& name, const Arguments& args) {
    // The qualified name picks the free helper rather than this member; the call's result is
    // dropped and only the thrown text, or "" on success, is kept.
    return vexor::failure([&] { call(name, args); });
  }
  // The node of the result's only placeholder that is a play.
  const Node& playNode(const EvalPtr& result) {
    // Walks the chain from its head and returns the first play or dummyplay node; the reference
    // points into the result's chain, so it is only valid while the caller still holds the result.
    for (auto node = result->chain.head(); node; node = node->next) {
      if (node->type == Node::NodeType::play || node->type == Node::NodeType::dummyplay) return *node;
    }
    // A runtime_error is not one of the kinds failure() catches, so a result without a play node
    // errors the test rather than reading as a refusal.
    throw std::runtime_error("no play node");
  }
  std::shared_ptr<WaveformFront> playedWave(const EvalPtr& result) {
    const Node& node = playNode(result);
    // Takes the entry of wavesPerDev that belongs to the device being compiled; at() throws if
    // deviceIndex is outside the vector.
    return wavetable->getWaveformByName(node.wavesPerDev.at(static_cast<std::size_t>(node.deviceIndex)));
  }
  // Renders the instruction list as text lines so whole listings can be compared with expected
  // strings.
  std::vector<std::string> listing(const EvalPtr& result) { return testing::listing(result->asmList); }

};

TEST(CustomFunctionsPlayTest, ChannelFormsAndTheirRefusals) {
  struct Case {
    Arguments args;
    std::string failure;
  };
  // Shared by three cases that differ only in which argument index is blamed: the first argument
  // whose form breaks the pattern set so far.
  const std::string mixing = "mixing of numbered and unnumbered channels [ playWave(1,w1,w2) ] is not allowed";
  // In the "w64" then "st" case the unnumbered waves take channels 1, 2 and 3 in turn, so channel
  // 3 is reported at argument 1; a run-time argument or empty text has no name, hence "waveform
  // ''".
  const Case cases[] = {
      {{}, "function 'playWave' expects at least 1 argument(s), 0 arguments given"},
      {{wave("w64"), number(1), wave("w96")}, mixing + " @1"},
      {{number(1), wave("w64"), wave("w96")}, mixing + " @2"},
      {{number(1), number(1), wave("w64")}, "Channel 1 has been defined multiple times @1"},
      {{number(3), wave("w64")}, "can't play channel 3, valid values for channel are from 1 to 2 @0"},
      {{number(0), wave("w64")}, "can't play channel 0, valid values for channel are from 1 to 2 @0"},
      {{wave("w64"), wave("st")}, "can't play channel 3, valid values for channel are from 1 to 2 @1"},
      {{number(1), wave("st")}, "wave 'st' expected to have 1 channel(s) but has 2 @1"},
      {{number(1), number(2)}, "no waveform found in function playWave @2"},
      {{number(1), wave("w64"), number(2), number(3)}, mixing + " @2"},
      {{wave("w64"), runTime()}, "playWave sample rate can only be described with a const, not with a var"},
      {{runTime()}, "waveform '' does not exist @0"},
      {{number(2, VarType::eCVAR), number(1)}, "waveform '2.000000' does not exist @0"},
      {{text("")}, "waveform '' does not exist @0"},
      {{text("nothing")}, "waveform 'nothing' does not exist @0"},
      {{number(1), text("")}, "no waveform found in function playWave @0"},
      // The rate field has 4 bits.
      {{wave("w64"), number(16)}, "value 16 is out of range for 4 bits @1"},
      {{wave("w64"), number(-2)}, "value -2 is out of range for 4 bits @1"},
  };
  for (const Case& c : cases) {
    // The case index is the pointer distance into the array, so a failing case is named by its
    // position.
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    // A fresh table per case keeps merged waves, claimed names and warnings of one case from
    // reaching the next.
    Table t(AwgDeviceType::Doravi);
    EXPECT_EQ(t.failureOf("playWave", c.args), c.failure);
  }
}

// Bit (c - 1) + 7k lets channel c of assignment k through; a channel
// placeholder of a two-channel wave counts, a silent channel does not.
TEST(CustomFunctionsPlayTest, SuppressMasksAndTheSecondChannel) {
  struct Case {
    Arguments args;
    unsigned suppress;
    uint32_t channelMask;
  };
  // channelMask has bit k set for each assignment k that plays a wave; e.g. {1,w64,2,w96}: channel
  // 1 of assignment 0 clears bit 0 and channel 2 of assignment 1 clears bit 8, so 0x3FFF becomes
  // 0x3EFE, and both assignments give mask 3.
  const Case cases[] = {
      {{wave("w96")}, 0x3FFE, 1},
      {{number(1), wave("w64"), number(2), wave("w96")}, 0x3EFE, 3},
      {{number(2), wave("w64")}, 0x3FFD, 1},
      {{number(1), text(""), number(2), wave("w64")}, 0x3EFF, 2},
      {{wave("st")}, 0x3EFE, 3},
      {{number(1), number(2), wave("w64")}, 0x3FFC, 1},
      {{number(1), wave("w64"), number(1), wave("w96")}, 0x3F7E, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    Table t(AwgDeviceType::Doravi);
    const EvalPtr result = t.call("playWave", c.args);
    // A plain play emits exactly one instruction; indexed plays add a setvar before it.
    ASSERT_EQ(result->asmList.size(), 1u);
    const Node& node = t.playNode(result);
    EXPECT_EQ(node.config.suppress, c.suppress);
    EXPECT_EQ(node.config.channelMask, c.channelMask);
    // With no rate argument the node's rate stays -1.
    EXPECT_EQ(node.config.rate, -1);
    // A non-indexed play reads its index offset from register 0.
    EXPECT_EQ(node.indexOffsetReg, AsmRegister(0));
  }
}

TEST(CustomFunctionsPlayTest, APlainPlayNamesItsWaveAndLength) {
  Table t(AwgDeviceType::Doravi);
  const EvalPtr result = t.call("playWave", {wave("w96"), number(2)});
  const Node& node = t.playNode(result);
  // On a single-device configuration wavesPerDev has exactly one entry.
  EXPECT_EQ(node.wavesPerDev, (std::vector<std::optional<std::string>>{"w96"}));
  EXPECT_EQ(node.length, 96);
  EXPECT_EQ(node.config.rate, 2);
  EXPECT_FALSE(node.config.now);
  // playWaveNow is checked here only for setting config.now, which the plain play leaves false.
  EXPECT_TRUE(t.call("playWaveNow", {wave("w96")})->chain.head()->config.now);
  EXPECT_TRUE(t.warnings.empty());
  EXPECT_EQ(result->values.size(), 1u);
  // The call yields one void value, so a play can stand as an expression statement.
  EXPECT_EQ(result->values[0].varType, VarType::eVOID);
}

TEST(CustomFunctionsPlayTest, MergedWavesAreExtendedAndReused) {
  Table t(AwgDeviceType::Doravi);
  // Waves of 64 and 96 samples on two channels merge into one two-channel wave as long as the
  // longer one, and exactly one warning is recorded.
  const auto first = t.playedWave(t.call("playWave", {wave("w64"), wave("w96")}));
  EXPECT_EQ(first->signal.channels, 2u);
  EXPECT_EQ(first->signal.length, 96u);
  EXPECT_EQ(t.warnings.size(), 1u);
  // The same pair played again returns the same shared pointer, so an identical merge is reused
  // instead of being built a second time.
  EXPECT_EQ(t.playedWave(t.call("playWave", {wave("w64"), wave("w96")})), first);

  t.warnings.clear();
  // 100 is not a multiple of 8, so this merge records a second warning on top of the merge warning
  // itself.
  const auto odd = t.playedWave(t.call("playWave", {wave("w64"), wave("w100")}));
  EXPECT_EQ(odd->signal.length, 100u);
  ASSERT_EQ(t.warnings.size(), 2u);
  // The alignment warning names the merged wave and rounds 100 up to the next multiple of 8, which
  // is 104.
  EXPECT_EQ(t.warnings[1], "waveform '" + odd->name +
                               "' size 100 is not aligned to 8 samples and will be zero-extended to 104 samples");
  // A single wave long enough is played as it is.
  EXPECT_EQ(t.playedWave(t.call("playWave", {wave("w64")}))->name, "w64");
}

TEST(CustomFunctionsPlayTest, IndexedPlays) {
  Table t(AwgDeviceType::Doravi);
  // A length of 0 emits nothing and records the one warning, so nothing is played.
  EXPECT_TRUE(t.call("playWaveIndexed", {wave("w100"), number(0), number(0)})->asmList.empty());
  EXPECT_EQ(t.warnings, std::vector<std::string>{"playWaveIndexed length is 0, no wave will be played"});

  // With constant offset 8 and length 32, a setvar node loads the offset register with an addi,
  // and the play that follows reads that same register.
  const EvalPtr fixed = t.call("playWaveIndexed", {wave("w100"), number(8), number(32)});
  // The listing holds three lines: the register load, the play, and whatever else the built-in
  // appends.
  ASSERT_EQ(t.listing(fixed).size(), 3u);
  EXPECT_EQ(fixed->chain.head()->type, Node::NodeType::setvar);
  const AsmRegister offsetReg = fixed->chain.head()->indexOffsetReg;
  const Node& played = *fixed->chain.head()->next;
  EXPECT_EQ(played.type, Node::NodeType::play);
  EXPECT_EQ(played.indexOffsetReg, offsetReg);
  EXPECT_EQ(played.length, 32);
  EXPECT_NE(fixed->asmList[0].instruction.str(false).find("addi"), std::string::npos);

  // A run-time offset in register 9 is used as it is, so no setvar is needed and only one
  // instruction is emitted.
  const EvalPtr moving = t.call("playWaveIndexed", {wave("w100"), runTime(9), number(32)});
  ASSERT_EQ(moving->asmList.size(), 1u);
  EXPECT_EQ(moving->chain.head()->indexOffsetReg, AsmRegister(9));

  struct Case {
    Arguments args;
    std::string failure;
  };
  // These cases share one table and compare only refusals; offset 10 plus length 100 exceeds the
  // 100 samples of "w100", and offset 120 is past its end.
  const Case cases[] = {
      {{wave("w100"), number(10), number(100)}, "playWaveIndexed length is too long for the given offset @2"},
      {{wave("w100"), number(120), number(10)}, "playWaveIndexed offset is higher than the waveform length itself @1"},
      {{wave("w100"), number(8), runTime()}, "playWaveIndexed expects the number of samples to play as a const argument"},
      {{wave("w100"), number(8)}, "function 'playWaveIndexed' expects at least 3 argument(s), 2 arguments given"},
      {{wave("w100"), number(8), EvalResultValue{VarType::eVOID, VarSubType::eNONE, Value(), AsmRegister()}}, "playWaveIndexed expects an offset and a length, just one parameter given"},
      // Negative offsets and lengths would play outside the wave.
      {{wave("w100"), number(-8), number(32)}, "invalid value for argument 1 of function playWaveIndexed @1"},
      {{wave("w100"), number(8), number(-32)}, "invalid value for argument 2 of function playWaveIndexed @2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    EXPECT_EQ(t.failureOf("playWaveIndexed", c.args), c.failure);
  }
}

TEST(CustomFunctionsPlayTest, AuxiliaryPlays) {
  Table t(AwgDeviceType::Doravi);
  // An auxiliary play uses the four-channel form and defaults to rate 5 when no rate is given.
  const EvalPtr result = t.call("playAuxWave", {wave("w64")});
  const Node& node = t.playNode(result);
  // 0x3FC3 clears bits 2 through 5 of the 14-bit suppress field, letting four channel slots
  // through.
  EXPECT_EQ(node.config.suppress, 0x3FC3u);
  EXPECT_TRUE(node.config.is4Channel);
  EXPECT_EQ(node.config.rate, 5);
  // The auxiliary channels are merged into a single channel four times as long: 4 times 64
  // samples.
  const auto merged = t.playedWave(result);
  EXPECT_EQ(merged->signal.channels, 1u);
  EXPECT_EQ(merged->signal.length, 4u * 64);
  // A given rate comes out two lower: 9 gives 7, and 100 is checked as 98 against the 4-bit field.
  EXPECT_EQ(t.playNode(t.call("playAuxWave", {wave("w64"), number(9)})).config.rate, 7);

  // Four waves with an empty slot: the empty channel is filled with silence
  // rather than dropped, so every wave keeps its channel.
  const auto gap = t.playedWave(t.call(
      "playAuxWave", {number(1), wave("w64"), number(1), wave("w96"), number(2), wave("w64"),
                      number(3), wave("w64")}));
  // The longest wave among the assignments is 96 samples, so the merged single channel is 4 times
  // 96.
  EXPECT_EQ(gap->signal.length, 4u * 96);

  // The indexed auxiliary form keeps the same four-channel flag and suppress bits as the plain
  // one.
  const EvalPtr indexed = t.call("playAuxWaveIndexed", {wave("w64"), number(0), number(64)});
  EXPECT_TRUE(t.playNode(indexed).config.is4Channel);
  EXPECT_EQ(t.playNode(indexed).config.suppress, 0x3FC3u);

  // Rate 6 is refused here by the auxiliary rate limit before any 4-bit range check.
  EXPECT_EQ(t.failureOf("playAuxWave", {wave("w64"), number(6)}),
            "playAuxWave sample rate can not be greater than 14.0 MHz");
  EXPECT_EQ(t.failureOf("playAuxWave", {wave("w64"), number(100)}), "value 98 is out of range for 4 bits @1");
  EXPECT_EQ(t.failureOf("playAuxWaveIndexed", {wave("w64"), number(0), number(64), number(6)}),
            "playAuxWaveIndexed sample rate can not be greater than 14.0 MHz");
}

TEST(CustomFunctionsPlayTest, WaitTimesAndTheDurationStore) {
  Table doravi(AwgDeviceType::Doravi);
  Table kaltor(AwgDeviceType::Kaltor);
  // The same 100 samples at the default rate give different wait times on Doravi and Kaltor, and
  // the rate argument changes the result on the same device.
  EXPECT_EQ(doravi.table->getWaitTime(100, -1), 25u);
  EXPECT_EQ(kaltor.table->getWaitTime(100, -1), 10u);
  EXPECT_EQ(kaltor.table->getWaitTime(16, 0), 0u);
  EXPECT_EQ(doravi.table->getWaitTime(100, 2), 103u);
  // Waiting on 25 emits two instructions, the first carrying the given count.
  const EvalPtr wait = doravi.table->waitPlay(25, doravi.scope);
  ASSERT_EQ(wait->asmList.size(), 2u);
  EXPECT_NE(wait->asmList[0].instruction.str(false).find("25"), std::string::npos);
  EXPECT_NE(wait->asmList[1].instruction.str(false).find("30"), std::string::npos);
  // 40 is rounded up to 48, the next multiple of 16, while 48 passes unchanged and records no
  // warning.
  EXPECT_EQ(kaltor.table->checkPlayAlignment(40), 48);
  EXPECT_EQ(kaltor.table->checkPlayAlignment(48), 48);
  // A length of 10 is raised to the 32-sample minimum with a warning.
  EXPECT_EQ(kaltor.table->checkPlayMinLength(10), 32);
  // Warnings are recorded in call order, and only the two adjusted lengths appear.
  EXPECT_EQ(kaltor.warnings, (std::vector<std::string>{
                                 "play length 40 is not aligned to 16 samples and will be extended to 48 samples",
                                 "play length 10 is below minimum of 32 samples, will be extended"}));
}

// Two devices in the grouping, compiling the second: the first device's
// waves are merged into the scratch table, and a device with nothing to play
// waits as long as the others play.
TEST(CustomFunctionsPlayTest, SeveralDevices) {
  AWGCompilerConfig config = playConfigFor(AwgDeviceType::Doravi);
  // Two devices of two channels each; compiling device 1 means channels 1 and 2 belong to device
  // 0.
  config.channelGrouping = 2;
  config.deviceNumber = 1;
  Table t(config);
  // Only device 0 plays, so this device emits a dummyplay, while wavesPerDev still records "w96"
  // for device 0 and nothing for device 1.
  const EvalPtr idle = t.call("playWave", {number(1), wave("w96")});
  EXPECT_EQ(t.listing(idle)[0], "<dummyplay>");
  EXPECT_EQ(idle->asmList.size(), 3u);  // and the duration store
  EXPECT_EQ(idle->chain.head()->deviceIndex, 1);
  EXPECT_EQ(idle->chain.head()->wavesPerDev, (std::vector<std::optional<std::string>>{"w96", std::nullopt}));

  // Channel 3 is the first channel of device 1, so its suppress bits match a single channel-1
  // play, 0x3FFE.
  const EvalPtr both = t.call("playWave", {number(1), wave("w64"), number(3), wave("w96")});
  const Node& node = t.playNode(both);
  EXPECT_EQ(node.deviceIndex, 1);
  EXPECT_EQ(node.config.suppress, 0x3FFEu);
  EXPECT_EQ(node.wavesPerDev[1], std::optional<std::string>("w96"));
  ASSERT_TRUE(node.wavesPerDev[0]);
  // Device 0's wave was grown to match the 96 samples of device 1, so a new merged wave stands in
  // its slot.
  EXPECT_NE(*node.wavesPerDev[0], "w64");  // grown to 96 samples, elsewhere
  // That merged wave is not held in this device's own wavetable.
  EXPECT_FALSE(t.wavetable->waveformExists(*node.wavesPerDev[0]));

  // With two devices the valid channels run from 1 to 4.
  EXPECT_EQ(t.failureOf("playWave", {number(5), wave("w64")}),
            "can't play channel 5, valid values for channel are from 1 to 4 @0");
  // The digital-trigger play is refused on this device kind whatever its arguments.
  EXPECT_EQ(t.failureOf("playWaveDigTrigger", {number(1), wave("w64")}),
            "function 'playWaveDigTrigger' not supported on OSKATR devices");

  AWGCompilerConfig kaltor = playConfigFor(AwgDeviceType::Kaltor);
  kaltor.channelGrouping = 2;
  Table k(kaltor);
  // A grouped Kaltor configuration refuses the digital-trigger play as multi-core.
  EXPECT_EQ(k.failureOf("playWaveDigTrigger", {number(1), wave("w128")}),
            "function 'playWaveDigTrigger' is not supported in multi-core mode");
  // Prefetch without a wave of this device leaves nothing.
  kaltor.deviceNumber = 1;
  Table other(kaltor);
  EXPECT_TRUE(other.call("prefetch", {number(1), wave("w64")})->asmList.empty());
}

TEST(CustomFunctionsPlayTest, PrefetchAndDigitalTriggerPlays) {
  Table t(AwgDeviceType::Kaltor);
  // Prefetch emits a single plainload node carrying the full wave length.
  const EvalPtr loaded = t.call("prefetch", {wave("w128")});
  EXPECT_EQ(t.listing(loaded), std::vector<std::string>{"<plainload>"});
  EXPECT_EQ(loaded->chain.head()->length, 128);

  AWGCompilerConfig noPrefetch = playConfigFor(AwgDeviceType::Kaltor);
  // Same device kind with FIFO allocation switched off.
  noPrefetch.fifoAllocation = false;
  Table refused(noPrefetch);
  EXPECT_EQ(refused.failureOf("prefetch", {wave("w128")}), "explicit prefetch is not supported on this HW type");

  // The constant trigger index is stored as config.trigger.
  EXPECT_EQ(t.playNode(t.call("playWaveDigTrigger", {number(2), wave("w128")})).config.trigger, 2u);
  EXPECT_EQ(t.failureOf("playWaveDigTrigger", {number(3), wave("w128")}), "'playWaveDigTrigger' index must be 1 or 2");
  EXPECT_EQ(t.failureOf("playWaveDigTrigger", {runTime(), wave("w128")}),
            "function 'playWaveDigTrigger' expects (const) as argument");
  // "w64" has 64 samples, under the 128-sample minimum of this play.
  EXPECT_EQ(t.failureOf("playWaveDigTrigger", {number(1), wave("w64")}),
            "minimal waveform length for playWaveDigTrigger() command is 128 samples");
  EXPECT_EQ(t.failureOf("playWaveDigTrigger", {number(1)}),
            "playWaveDigTrigger expects the name of the waveform as a string or wave");
}

TEST(CustomFunctionsPlayTest, AssignWaveIndex) {
  Table t(AwgDeviceType::Doravi);
  // Assigning index 5 emits a load node whose wave carries the index, the load flag, a 16-sample
  // minimum length and the play configuration.
  const EvalPtr result = t.call("assignWaveIndex", {wave("w64"), number(5)});
  EXPECT_EQ(t.listing(result), std::vector<std::string>{"<load>"});
  const auto indexed = t.wavetable->getWaveformByName(*result->chain.head()->wavesPerDev[0]);
  EXPECT_EQ(indexed->waveIndex, 5);
  EXPECT_TRUE(indexed->load);
  EXPECT_EQ(indexed->minLengthSamples, 16);
  // The suppress bits are extracted from playConfig by mask and shift; 0x3FFE matches a plain
  // channel-1 play.
  EXPECT_EQ((static_cast<uint32_t>(indexed->playConfig) & PlayConfig::suppressMask) >> PlayConfig::suppressShift,
            0x3FFEu);

  // The long form takes channel and wave pairs, then the index and a name under which the merged
  // wave is registered.
  t.call("assignWaveIndex", {number(1), wave("w96"), number(2), wave("w128"), number(6), text("my_wave")});
  const auto named = t.wavetable->getWaveformByName("my_wave");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->waveIndex, 6);
  // Two assignments on channels 1 and 2 give the same suppress bits as the two-channel play,
  // 0x3EFE.
  EXPECT_EQ((static_cast<uint32_t>(named->playConfig) & PlayConfig::suppressMask) >> PlayConfig::suppressShift,
            0x3EFEu);

  struct Case {
    Arguments args;
    std::string failure;
  };
  const std::string badName =
      "invalid waveform name encountered. Please make sure that the waveform name supplied contains only "
      "alphanumeric characters or underscores and does not start with a digit.";
  // These cases share the table, so order matters: "my_wave" was claimed by the long form, index 5
  // by the first call, and "w64" already has an index.
  const Case cases[] = {
      {{wave("w100"), number(7), text("my_wave")},
       "waveform name my_wave is already in use, please make sure to use unique waveform names."},
      {{wave("w100"), number(7), text("1abc")}, badName},
      {{wave("w100"), number(7), text("a-b")}, badName},
      {{wave("w100"), number(7), text("a b")}, badName},
      {{wave("w100"), number(7), text("1" + std::string(50000, 'a'))}, badName},
      {{wave("w100")}, "assignWaveIndex: only const waveform index allowed"},
      {{wave("w100"), text("name")}, "assignWaveIndex: only const waveform index allowed"},
      {{wave("w100"), runTime()}, "assignWaveIndex: only const waveform index allowed"},
      {{wave("w100"), number(5), number(6)}, "assignWaveIndex: unexpected arguments"},
      {{}, "function 'assignWaveIndex' expects at least 2 argument(s), 0 arguments given"},
      // A negative index is taken by the wave table but not seen by plays.
      {{wave("w100"), number(-1)}, "invalid value for argument 1 of function assignWaveIndex @1"},
      {{wave("w100"), number(5)}, "wavetable: waveform index already used"},
      {{wave("w64"), number(9)}, "wavetable: waveform w64 has already assigned index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    EXPECT_EQ(t.failureOf("assignWaveIndex", c.args), c.failure);
  }
  // A long name is accepted when it starts with an underscore and uses only letters, digits and
  // underscores; the earlier 50000-character case fails only on its leading digit.
  EXPECT_EQ(t.failureOf("assignWaveIndex", {wave("w100"), number(8), text("_a1" + std::string(50000, 'b'))}), "");
}

// A call only checked (an untaken branch, a function body at its definition)
// claims no name and assigns no index; parameters skip their checks.
TEST(CustomFunctionsPlayTest, DryRunsAndParameters) {
  Table t(AwgDeviceType::Doravi);
  // The trailing true makes the call a dry run, which leaves "w64" without an index and not
  // loaded.
  t.call("assignWaveIndex", {wave("w64"), number(5), text("taken")}, true);
  EXPECT_EQ(t.wavetable->getWaveformByName("w64")->waveIndex, -1);
  EXPECT_FALSE(t.wavetable->getWaveformByName("w64")->load);
  // The same name and index are accepted afterwards, showing the dry run claimed neither.
  EXPECT_EQ(t.failureOf("assignWaveIndex", {wave("w64"), number(5), text("taken")}), "");
  // A parameter in place of the name is skipped in a dry run and emits nothing, and "later" is
  // still free to claim afterwards.
  EXPECT_TRUE(t.call("assignWaveIndex", {wave("w96"), number(6), parameter(VarType::eSTRING)}, true)->asmList.empty());
  EXPECT_EQ(t.failureOf("assignWaveIndex", {wave("w96"), number(6), text("later")}), "");

  const std::pair<std::string, Arguments> skipped[] = {
      {"playWaveDigTrigger", {parameter(VarType::eCONST), wave("w64")}},
      {"playAuxWave", {wave("w64"), parameter(VarType::eCONST)}},
      {"playAuxWaveIndexed", {wave("w64"), number(0), number(64), parameter(VarType::eCONST)}},
      {"playDIOWave", {wave("w64"), parameter(VarType::eCONST)}},
      {"lock", {parameter(VarType::eWAVE)}},
      {"unlock", {parameter(VarType::eWAVE)}},
      {"playWave", {parameter(VarType::eCONST), wave("w64")}},
      {"playWave", {parameter(VarType::eWAVE)}},
      {"playZero", {parameter(VarType::eCONST)}},
  };
  for (const auto& [name, args] : skipped) {
    // The digital-trigger play needs a Kaltor table, because the Doravi kind refuses it outright.
    Table target(name == "playWaveDigTrigger" ? AwgDeviceType::Kaltor : AwgDeviceType::Doravi);
    EvalPtr result;
    // The result is assigned inside the lambda so one call checks both that nothing is thrown and
    // that nothing is emitted.
    EXPECT_EQ(failure([&] { result = target.call(name, args, true); }), "") << name;
    EXPECT_TRUE(result && result->asmList.empty()) << name;
  }
}

TEST(CustomFunctionsPlayTest, DioPlaysAndTheDioTable) {
  Table t(AwgDeviceType::Doravi);
  // Without a rate the default exceeds the DIO rate limit and the call is refused.
  EXPECT_EQ(t.failureOf("playDIOWave", {wave("w64")}), "playDIOWave sample rate can not be greater than 450 MHz");
  // The trigger kind is already DIO, though the only call so far was refused.
  EXPECT_EQ(t.table->getExternalTriggerKind(), ExternalTriggerKind::DIO);
  EXPECT_EQ(t.playNode(t.call("playDIOWave", {wave("w64"), number(2)})).config.suppress, 0x1FFFu);
  EXPECT_EQ(t.playNode(t.call("playDIOWave", {number(1), wave("w64"), number(2)})).config.suppress, 0x1FFFu);
  // Playing on channel 2 gives a different suppress value from channel 1 or no channel.
  EXPECT_EQ(t.playNode(t.call("playDIOWave", {number(2), wave("w64"), number(2)})).config.suppress, 0x3FFFu);

  AWGCompilerConfig grouped = playConfigFor(AwgDeviceType::Doravi);
  grouped.channelGrouping = 2;
  grouped.deviceNumber = 1;
  Table idle(grouped);
  // On device 1 of a grouped configuration, channel 1 belongs to the other device, so only a
  // dummyplay is emitted.
  EXPECT_EQ(idle.listing(idle.call("playDIOWave", {number(1), wave("w64"), number(2)}))[0], "<dummyplay>");

  Table k(AwgDeviceType::Kaltor);
  // Entry 3 with a silent channel 1 and "w64" on channel 2 produces a table node rather than a
  // play.
  const EvalPtr entry = k.call("setWaveDIO", {number(3), number(1), text(""), number(2), wave("w64")});
  ASSERT_EQ(entry->chain.head()->type, Node::NodeType::table);
  EXPECT_EQ(entry->chain.head()->tableIndex, 3);
  EXPECT_EQ(entry->chain.head()->config.suppress, 0x3EFEu);  // the silent channel counts too
  EXPECT_EQ(k.failureOf("setWaveDIO", {number(3, VarType::eCVAR), wave("w64")}),
            "setWaveDIO expects a const as the first argument");
  EXPECT_EQ(k.failureOf("setWaveDIO", {runTime(), wave("w64")}), "setWaveDIO expects a const as the first argument");
  // Entry T also takes entries 1024 + T and 2048 + T of the play table.
  EXPECT_EQ(k.failureOf("setWaveDIO", {number(1024), wave("w64")}),
            "invalid value for argument 0 of function setWaveDIO @0");
  EXPECT_EQ(k.failureOf("setWaveDIO", {number(-1), wave("w64")}),
            "invalid value for argument 0 of function setWaveDIO @0");
  // 1023 is the highest entry accepted; 1024 and -1 were refused above.
  EXPECT_EQ(k.failureOf("setWaveDIO", {number(1023), wave("w64")}), "");
  // Setting DIO entries leaves the suppress bits of a later plain play unchanged.
  EXPECT_EQ(k.playNode(k.call("playWave", {wave("w64")})).config.suppress, 0x3FFEu);
}

TEST(CustomFunctionsPlayTest, TheDioTableCountsTheLatestSizeOfAnEntry) {
  Table k(AwgDeviceType::Kaltor);
  // Half the wave memory in samples: bytes halved, then divided by bytes per sample.
  const std::size_t half = k.constants.waveMemorySize / 2 / (k.constants.bitsPerSample / 8);
  k.wavetable->newWaveform("big", Signal(std::vector<double>(half, 0.0), 1), "zeros", {});
  EXPECT_EQ(k.failureOf("setWaveDIO", {number(3), wave("big")}), "");
  // Setting entry 3 again with the same wave counts only its latest size, so the total does not
  // grow.
  EXPECT_EQ(k.failureOf("setWaveDIO", {number(3), wave("big")}), "");
  // A second entry of that size is refused as the cache memory being full.
  EXPECT_EQ(k.failureOf("setWaveDIO", {number(4), wave("big")}), "setWaveDIO waveform too long; cache memory full");
}

TEST(CustomFunctionsPlayTest, ZeroAndHoldPlays) {
  Table k(AwgDeviceType::Kaltor);
  // The results are kept: their nodes live as long as they do.
  const auto zeroResult = k.call("playZero", {number(10)});
  const Node& zero = k.playNode(zeroResult);
  // 10 is raised to the 32-sample minimum; the play is a dummy with every suppress bit set, so no
  // channel is let through.
  EXPECT_EQ(zero.length, 32);
  EXPECT_TRUE(zero.config.dummy);
  EXPECT_EQ(zero.config.suppress, 0x3FFFu);
  // 40 is aligned up to 48 even with a rate argument given.
  EXPECT_EQ(k.playNode(k.call("playZero", {number(40), number(3)})).length, 48);
  EXPECT_EQ(k.warnings, (std::vector<std::string>{
                            "play length 10 is below minimum of 32 samples, will be extended",
                            "play length 40 is not aligned to 16 samples and will be extended to 48 samples"}));
  const auto holdResult = k.call("playHold", {runTime(4)});
  const Node& hold = k.playNode(holdResult);
  EXPECT_TRUE(hold.config.hold);
  // A run-time length is kept in register 4 and the constant length stays 0.
  EXPECT_EQ(hold.lengthReg, AsmRegister(4));
  EXPECT_EQ(hold.length, 0);
  // Kaltor accepts 200000 samples, over the 131072 limit that the Doravi cases below enforce.
  EXPECT_EQ(k.playNode(k.call("playZero", {number(200000)})).length, 200000);
  // 2147483632 is a multiple of 16, so it needs no rounding and is the largest length accepted.
  EXPECT_EQ(k.playNode(k.call("playZero", {number(2147483632)})).length, 2147483632);

  Table d(AwgDeviceType::Doravi);
  struct Case {
    const char* name;
    Arguments args;
    std::string failure;
  };
  const Case cases[] = {
      {"playZero", {runTime()}, "playZero can't be called with var arguments"},
      {"playZero", {number(200000)}, "function 'playZero' expects argument 1 to be less than 131072 @0"},
      {"playZero", {}, "function 'playZero' expects at least 1 argument(s), 0 arguments given"},
      {"playZero", {number(32), number(1), number(1)},
       "function 'playZero' expects 2 or fewer argument(s), 3 arguments given"},
      {"playZero", {number(32), runTime()}, "playZero sample rate can only be described with a const, not with a var"},
      {"playZero", {number(32), number(16)}, "value 16 is out of range for 4 bits @1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(d.failureOf(c.name, c.args), c.failure);
  }
  // Lengths that would overflow when rounded up, or wrap when converted.
  EXPECT_EQ(k.failureOf("playZero", {number(2147483633)}),
            "function 'playZero' expects argument 1 to be less than 2147483633 @0");
  // 4e9 does not fit an int and is refused against the same bound as playZero.
  EXPECT_EQ(k.failureOf("playHold", {number(4e9)}),
            "function 'playHold' expects argument 1 to be less than 2147483633 @0");
  Table p(AwgDeviceType::Pinvel);
  // On Pinvel playZero accepts a run-time length and records its register.
  EXPECT_EQ(p.playNode(p.call("playZero", {runTime(5)})).lengthReg, AsmRegister(5));
}

TEST(CustomFunctionsPlayTest, RatePrecompensationLocksAndDioTablePlay) {
  Table d(AwgDeviceType::Doravi);
  // setRate emits a rate node with the global rate and yields no value.
  const EvalPtr rate = d.call("setRate", {number(3)});
  EXPECT_EQ(rate->chain.head()->type, Node::NodeType::rate);
  EXPECT_EQ(rate->chain.head()->globalRate, 3);
  EXPECT_TRUE(rate->values.empty());
  EXPECT_EQ(d.failureOf("setRate", {runTime()}), "setRate expects a const argument");
  EXPECT_EQ(d.failureOf("setRate", {}), "setRate expects just one const argument");
  // The 4-bit range check blames argument 0 here, the only argument.
  EXPECT_EQ(d.failureOf("setRate", {number(16)}), "value 16 is out of range for 4 bits @0");

  // lock and unlock take a wave and record it in a lock or unlock node.
  const EvalPtr locked = d.call("lock", {wave("w64")});
  EXPECT_EQ(locked->chain.head()->type, Node::NodeType::lock);
  EXPECT_EQ(locked->chain.head()->wavesPerDev[0], std::optional<std::string>("w64"));
  EXPECT_EQ(d.call("unlock", {wave("w64")})->chain.head()->type, Node::NodeType::unlock);
  EXPECT_EQ(d.failureOf("lock", {text("w64")}), "it's just possible to lock variables of type wave");
  EXPECT_EQ(d.failureOf("unlock", {}), "unlock expects exactly one argument");
  EXPECT_EQ(d.failureOf("lock", {wave("gone")}), "waveform 'gone' does not exist @0");

  Table k(AwgDeviceType::Kaltor);
  // 2 gives flags 1 and 0 gives flags 0.
  EXPECT_EQ(k.call("setPrecompClear", {number(2)})->chain.head()->defaultPrecompFlags, 1u);
  EXPECT_EQ(k.call("setPrecompClear", {number(0)})->chain.head()->defaultPrecompFlags, 0u);
  EXPECT_EQ(k.failureOf("setPrecompClear", {runTime()}), "setPrecompClear expects a const argument");
  // playWaveDIO takes no arguments and emits one wvfet; its operand depends on the device kind.
  EXPECT_EQ(k.listing(k.call("playWaveDIO", {})), std::vector<std::string>{"\twvfet R0, 1024"});
  Table s(AwgDeviceType::MusaroSg);
  EXPECT_EQ(s.listing(s.call("playWaveDIO", {})), std::vector<std::string>{"\twvfet R0, 4096"});
  EXPECT_EQ(s.failureOf("playWaveDIO", {number(1)}), "function 'playWaveDIO' expects no arguments");
}

TEST(CustomFunctionsPlayTest, LinkTablePlays) {
  Table k(AwgDeviceType::Kaltor);
  // The decoder value is read from the scope's constants rather than written out.
  const double decoder = k.scope->readConst("TLINK_DATA_DRAMO_DECODER", EDirection::eOUT).value.toDouble();
  const EvalPtr played = k.call("playWaveTlink", {number(decoder), number(100)});
  EXPECT_TRUE(played->values.empty());
  const auto lines = k.listing(played);
  // Three lines, the first carrying the given 100; the call also records a deprecation warning and
  // sets the Tlink trigger kind.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("100"), std::string::npos);
  EXPECT_NE(lines[1].find("111"), std::string::npos);
  EXPECT_EQ(lines[2], "\twvfet R0, 13312");
  EXPECT_EQ(k.warnings, std::vector<std::string>{"function 'playWaveTlink' is deprecated, please use 'executeTableEntry'"});
  EXPECT_EQ(k.table->getExternalTriggerKind(), ExternalTriggerKind::Tlink);
  // Once Tlink is set, a DIO play in the same program is refused.
  EXPECT_EQ(k.failureOf("playWaveDIO", {}), "DIO and Tlink external triggering can't be mixed in the same program");

  Table s(AwgDeviceType::MusaroSg);
  const double raw = s.scope->readConst("TLINK_DATA_RAW", EDirection::eOUT).value.toDouble();
  // The single-argument form on MusaroSg emits one wvfet, like playWaveDIO on that kind.
  EXPECT_EQ(s.listing(s.call("playWaveTlink", {number(raw)})), std::vector<std::string>{"\twvfet R0, 4096"});
  EXPECT_EQ(s.failureOf("playWaveTlink", {number(5)}), "Invalid Tlink data_type provided");
  EXPECT_EQ(s.failureOf("playWaveTlink", {number(raw, VarType::eCVAR)}),
            "function 'playWaveTlink' expects (const) as argument");
  EXPECT_EQ(s.failureOf("playWaveTlink", {}), "function 'playWaveTlink' expects 1 or 2 arguments, 0 argument(s) given");
  // A parameter argument in a dry run skips the data-type check and emits nothing.
  EXPECT_TRUE(s.call("playWaveTlink", {parameter(VarType::eCONST)}, true)->asmList.empty());
}

}  // namespace
}  // namespace vexor
