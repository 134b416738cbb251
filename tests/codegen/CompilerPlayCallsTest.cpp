// Play built-ins through the whole compile pipeline: the planner turns their
// placeholders into play configurations and plays, on each core generation.
#include "CompilerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vexor::testing {
namespace {

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Channel 1 alone: suppress 0x3FFE, default rate, channel mask 1. Channels 1
// and 2 of a merged wave: suppress 0x3EFE, mask 3.
TEST(CompilerPlayCallsTest, PlaysAreConfiguredAndPlayedOnEveryKindThatHasThem) {
  const std::string program = "playWave(ones(64));\nplayWave(1, ones(64), 2, ones(96));\nplayZero(64);";
  for (AwgDeviceType kind : {AwgDeviceType::Doravi, AwgDeviceType::Kaltor, AwgDeviceType::Pinvel,
                             AwgDeviceType::MusaroSg, AwgDeviceType::MusaroSgNx}) {
    CompilerSetup setup(kind);
    const auto lines = listing(setup.compiler->compile(program).first);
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
    CompilerSetup setup(c.kind);
    EXPECT_EQ(compileError(*setup.compiler, c.program), "Compiler error while evaluating sequence");
    EXPECT_EQ(messageTexts(*setup.compiler), std::vector<std::string>{c.message}) << c.program;
  }
}

TEST(CompilerPlayCallsTest, IndexedAndAuxiliaryPlaysOnTheFirstGeneration) {
  CompilerSetup setup(AwgDeviceType::Doravi);
  const auto lines = listing(setup.compiler->compile(
      "playWaveIndexed(ones(128), 16, 64);\nplayAuxWave(ones(64));\nsetRate(2);").first);
  EXPECT_TRUE(contains(lines, "\taddi R1, R0, 16")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(setup.compiler->getCompileMessages().empty());
}

}  // namespace
}  // namespace vexor::testing
