// Play built-ins through the whole compile pipeline: the planner turns their
// placeholders into play configurations and plays, on each core generation.
#include "CompilerFixture.h"

#include "waveforms/WavetableIR.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vexor::testing {
namespace {

// Compares whole lines, so an expected listing line must include its leading tab exactly as the
// listing prints it.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Channel 1 alone: suppress 0x3FFE, default rate, channel mask 1. Channels 1
// and 2 of a merged wave: suppress 0x3EFE, mask 3.
TEST(CompilerPlayCallsTest, PlaysAreConfiguredAndPlayedOnEveryKindThatHasThem) {
  const std::string program = "playWave(ones(64));\nplayWave(1, ones(64), 2, ones(96));\nplayZero(64);";
  // These five kinds are all expected to accept all three plays. A fresh CompilerSetup per kind
  // keeps messages from one compile out of the next.
  for (AwgDeviceType kind : {AwgDeviceType::Doravi, AwgDeviceType::Kaltor, AwgDeviceType::Pinvel,
                             AwgDeviceType::MusaroSg, AwgDeviceType::MusaroSgNx}) {
    CompilerSetup setup(kind);
    // compile returns a pair; its first member holds the instructions that listing turns into text
    // lines.
    const auto lines = listing(setup.compiler->compile(program).first);
    // Streaming toMask(kind) into the assertion names the failing kind in the test output.
    EXPECT_TRUE(contains(lines, "\tcwvf 5242753")) << toMask(kind);
    EXPECT_TRUE(contains(lines, "\tcwvf 5226371")) << toMask(kind);
    EXPECT_EQ(messageTexts(*setup.compiler),
              std::vector<std::string>{"1 2 the given waveforms are not of same length, shorter waveforms "
                                       "will be filled with zeros to match the length of the longest waveform"});
  }
  CompilerSetup qa(AwgDeviceType::MusaroQa);
  EXPECT_EQ(compileError(*qa.compiler, "playZero(64);\nplayWave(ones(64));"),
            "Compiler error while evaluating sequence");
  EXPECT_EQ(messageTexts(*qa.compiler),
            std::vector<std::string>{"0 2 function 'playWave' not supported on KIRUDV devices"});
}

TEST(CompilerPlayCallsTest, RefusalsAreReportedAtTheirLine) {
  struct Case {
    AwgDeviceType kind;
    const char* program;
    std::string message;
  };
  // Each program fails at one call. Examples: channel 3 is outside Doravi's 1 to 2; an offset of
  // 40 plus a length of 32 is 72, past a 64-sample wave; a hold of 3e9 passes the stated bound of
  // 2147483633.
  const Case cases[] = {
      {AwgDeviceType::Doravi, "playZero(32);\nplayWave(3, ones(64));",
       "0 2 can't play channel 3, valid values for channel are from 1 to 2"},
      {AwgDeviceType::Doravi, "playWaveIndexed(ones(64), 40, 32);",
       "0 1 playWaveIndexed length is too long for the given offset"},
      {AwgDeviceType::Kaltor, "setWaveDIO(2000, ones(64));", "0 1 invalid value for argument 0 of function setWaveDIO"},
      {AwgDeviceType::MusaroSg, "playHold(3e9);",
       "0 1 function 'playHold' expects argument 1 to be less than 2147483633"},
      {AwgDeviceType::Pinvel, "playWave(ones(64), 20);", "0 1 value 20 is out of range for 4 bits"},
  };
  for (const Case& c : cases) {
    // A new setup per case, so each message list holds only that case's one error.
    CompilerSetup setup(c.kind);
    EXPECT_EQ(compileError(*setup.compiler, c.program), "Compiler error while evaluating sequence") << c.program;
    EXPECT_EQ(messageTexts(*setup.compiler), std::vector<std::string>{c.message}) << c.program;
  }
}

TEST(CompilerPlayCallsTest, IndexedAndAuxiliaryPlaysOnTheFirstGeneration) {
  CompilerSetup setup(AwgDeviceType::Doravi);
  const auto lines = listing(setup.compiler->compile(
      "playWaveIndexed(ones(128), 16, 64);\nplayAuxWave(ones(64));\nsetRate(2);").first);
  // On failure the whole listing is printed. The indexed play's offset of 16 must be loaded into
  // R1 from R0.
  EXPECT_TRUE(contains(lines, "\taddi R1, R0, 16")) << ::testing::PrintToString(lines);
  // The indexed play, the auxiliary play and setRate(2) must all compile without any message.
  EXPECT_TRUE(setup.compiler->getCompileMessages().empty());
}

// The used waves of a compile, "name length index" each, in table order.
std::vector<std::string> usedWaves(const Compiler::CompileResult& result) {
  std::vector<std::string> waves;
  // A null second member means the compile produced no wavetable, and the result is then an empty
  // list.
  if (!result.second) return waves;
  result.second->forEachUsedWaveform(
      [&](const WavetableIR::WavePtr& w) {
        // Each entry reads like "probe 64 0", the form the test below searches for.
        waves.push_back(w->name + " " + std::to_string(w->signal.length) + " " +
                        std::to_string(w->waveIndex));
      },
      WaveOrder::Table);
  return waves;
}

// A wave named through assignWaveIndex is still reached through the variable
// that held it: plays and locks after the naming use the named wave, and so
// do the plays made before it.
TEST(CompilerPlayCallsTest, AWaveNamedWithItsIndexStaysTheVariablesWave) {
  // naming assigns index 0 and name "probe" right after the declaration; playThenName plays the
  // wave first and names it afterwards.
  const std::string naming = "wave w = gauss(64, 32, 8);\nassignWaveIndex(w, 0, \"probe\");\n";
  const std::string playThenName =
      "wave w = gauss(64, 1.0, 32, 8);\nplayWave(w);\nassignWaveIndex(w, 0, \"probe\");\n";
  struct Case {
    AwgDeviceType kind;
    std::string program;
  };
  // The cases cover: a play after naming, a play inside lock and unlock, both channels playing the
  // same wave, a play only before naming, plays on both sides, and a conditional play before
  // naming with a repeated play after it.
  const Case cases[] = {
      {AwgDeviceType::MusaroSg, naming + "playWave(w);"},
      {AwgDeviceType::Pinvel, naming + "lock(w);\nplayWave(w);\nunlock(w);"},
      {AwgDeviceType::Kaltor, naming + "playWave(1, w, 2, w);"},
      {AwgDeviceType::Kaltor, playThenName},
      {AwgDeviceType::Pinvel, playThenName + "playWave(w);"},
      {AwgDeviceType::MusaroSg, "wave w = gauss(64, 32, 8);\nif (getUserReg(0)) {\n  playWave(w);\n}\n"
                                "assignWaveIndex(w, 0, \"probe\");\nrepeat (3) {\n  playWave(w);\n}\n"},
  };
  for (const Case& c : cases) {
    CompilerSetup setup(c.kind);
    const auto result = setup.compiler->compile(c.program);
    // Any message fails the case, and the messages are printed with the program.
    EXPECT_TRUE(messageTexts(*setup.compiler).empty())
        << c.program << ::testing::PrintToString(messageTexts(*setup.compiler));
    const auto waves = usedWaves(result);
    // Only membership is checked: the wavetable must list the wave as "probe" with 64 samples at
    // index 0.
    EXPECT_TRUE(contains(waves, "probe 64 0")) << c.program << ::testing::PrintToString(waves);
  }
}

// A wave of the indexed minimum (16 samples) played where a play covers at
// least 32 is zero-extended to 32, as the warning says; one that is only
// indexed keeps its 16 samples.
TEST(CompilerPlayCallsTest, AnIndexedWaveShorterThanAPlayIsZeroExtended) {
  const std::string warning =
      "1 3 waveform '__ones_1_1' size 16 is below the minimal waveform length and will be "
      "zero-extended to 32 samples";
  struct Case {
    std::string program;
    std::vector<std::string> messages;
    std::size_t length;
  };
  const Case cases[] = {
      {"wave w = ones(16);\nassignWaveIndex(w, 0);\nplayWave(w);", {warning}, 32},
      {"wave w = ones(16);\n\nplayWave(w);\nassignWaveIndex(w, 0);", {warning}, 32},
      {"wave w = ones(16);\nassignWaveIndex(w, 0);", {}, 16},
  };
  for (const Case& c : cases) {
    CompilerSetup setup(AwgDeviceType::MusaroSg);
    const auto result = setup.compiler->compile(c.program);
    EXPECT_EQ(messageTexts(*setup.compiler), c.messages) << c.program;
    // ASSERT returns from the whole test, so a missing wavetable or wave also skips the remaining
    // cases.
    ASSERT_TRUE(result.second) << c.program;
    const auto wave = result.second->getWaveformByName(std::string("__ones_1_1"));
    ASSERT_TRUE(wave) << c.program;
    EXPECT_EQ(wave->signal.length, c.length) << c.program;
    // The extension is kept out of the samples: they stay 16 ones, and paddedZeros records the
    // difference (32 - 16 = 16 for the played cases, 0 for the indexed-only one).
    EXPECT_EQ(wave->signal.samples, std::vector<double>(16, 1.0)) << c.program;
    EXPECT_EQ(wave->signal.paddedZeros, c.length - 16) << c.program;
  }
}

}  // namespace
}  // namespace vexor::testing
