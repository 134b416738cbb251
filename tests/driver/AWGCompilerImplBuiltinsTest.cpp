// Built-in calls compiled by the driver: the instructions they leave in the
// program, their messages, and the node sections of the image.
#include "DriverFixture.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace vexor::testing {
namespace {

// Returns the message of the thrown compiler exception, or a marker string when the compile
// succeeds, so a mismatch shows which case happened.
std::string compileFailure(AWGCompilerImpl& driver, const std::string& code) {
  try {
    driver.compileString(code);
  } catch (const VXAWGCompilerException& e) {
    return e.what();
  }
  return "<no exception>";
}

// The listing's instructions, labels and leading white space removed.
std::vector<std::string> instructions(const AWGCompilerImpl& driver) {
  // Lines without a tab are dropped, and only the text after the first tab is kept.
  std::vector<std::string> lines;
  std::istringstream listing(driver.getListing());
  for (std::string line; std::getline(listing, line);) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) lines.push_back(line.substr(tab + 1));
  }
  return lines;
}

// The run must appear as consecutive lines, so any extra instruction inside it fails the match.
bool containsRun(const std::vector<std::string>& lines, const std::vector<std::string>& run) {
  return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

TEST(AWGCompilerImplBuiltinsTest, WaitsPerGeneration) {
  const AWGCompilerConfig doravi = driverConfig(AwgDeviceType::Doravi);
  AWGCompilerImpl first(doravi);
  first.compileString("wait(7);\nwaitDigTrigger(1, 1);\nwait(3);\nat(100);\n");
  const auto firstLines = instructions(first);
  // The run spans all four calls of the first compile, so nothing may be emitted between them.
  EXPECT_TRUE(containsRun(firstLines, {"addiu R1, R0, 131072", "addi R2, R0, 1", "st R2, 26", "wtrig R1, R1",
                                       "addi R1, R0, 4", "wtrig R1, R1", "nop", "nop", "nop",
                                       "addi R1, R0, 100", "st R1, 29", "addiu R1, R0, 524288", "wtrig R1, R1"}))
      << first.getListing();

  const AWGCompilerConfig kaltor = driverConfig(AwgDeviceType::Kaltor);
  AWGCompilerImpl second(kaltor);
  second.compileString("wait(1000);\nwaitDigTrigger(1);\nwaitTlinkTrigger();\nsync();\nwaitPlayQueueEmpty();\n");
  EXPECT_TRUE(containsRun(instructions(second),
                          {"addi R1, R0, 1000", "st R1, 105", "st R0, 66", "st R0, 92", "st R0, 110", "wprf"}))
      << second.getListing();
}

// Nodes are listed once, in the order of their first access, with every mode
// of access: as (address, words) pairs on the first generation, as JSON on
// the second.
TEST(AWGCompilerImplBuiltinsTest, NodeSections) {
  const AWGCompilerConfig doravi = driverConfig(AwgDeviceType::Doravi);
  AWGCompilerImpl first(doravi);
  first.compileString("setDouble(\"sigouts/0/offset\", 0.5);\nsetInt(\"/0/oscs/1/freq\", 1e6);\n"
                      "setInt(\"/1/oscs/2/freq\", 1e6);\nsetDouble(\"sigouts/0/offset\", 1.5);\n");
  // The nodes are stored as (address, words) pairs. sigouts/0/offset is written twice but listed
  // once, and the frequency node is listed with 2 words.
  EXPECT_EQ(sectionWords(*readImage(imageOf(first)), ".nodes"), (std::vector<std::uint32_t>{7728, 1, 5128, 2}));
  // 1 MHz at 1.8 GHz: the word 156374987061 = 0x24'68ACF135.
  EXPECT_TRUE(containsRun(instructions(first), {"addi R1, R0, 309", "addiu R1, R1, 428751", "st R1, 23",
                                                "addi R1, R0, 36", "st R1, 25", "addi R1, R0, 8", "st R1, 24"}))
      << first.getListing();

  const AWGCompilerConfig kaltor = driverConfig(AwgDeviceType::Kaltor);
  AWGCompilerImpl second(kaltor);
  second.compileString("setInt(\"oscs/phasereset\", 3);\nsetDouble(\"sines/0/amplitudes/0\", 0.5);\n"
                       "resetOscPhase();\nsetSinePhase(1, 90.0);\nsetInt(\"sines/1/phaseshift\", 0);\n");
  // Later accesses add modes to a node already listed without moving it: SINEPHASE gets "direct"
  // from setInt after "custom" from setSinePhase.
  EXPECT_EQ(sectionText(*readImage(imageOf(second)), ".nodes_json"),
            R"({"nodes":[{"name":"OSCPHASERST","index":[],"size":1,"modes":["direct"]},)"
            R"({"name":"SINEAMPL","index":[0,0],"size":1,"modes":["soft"]},)"
            R"({"name":"SINEPHASE","index":[1],"size":1,"modes":["direct","custom"]}]})");
  // The soft write names the second node by its place in the list.
  EXPECT_TRUE(containsRun(instructions(second), {"addi R1, R0, 3", "st R1, 16", "addi R1, R0, 1", "st R1, 17",
                                                 "addiu R1, R0, 258048", "st R1, 18", "addiu R1, R0, 260096",
                                                 "st R1, 20", "ld R1, 0", "st R1, 0", "trap"}))
      << second.getListing();
}

// A frequency written with a configured sample rate counts in that rate,
// and the image records the rate.
TEST(AWGCompilerImplBuiltinsTest, FrequenciesUseTheConfiguredRate) {
  // With a configured rate of 1e9 the image carries a .required_sample_rate section.
  AWGCompilerConfig config = driverConfig(AwgDeviceType::MusaroSg);
  config.sampleRate = 1e9;
  AWGCompilerImpl driver(config);
  driver.compileString("setOscFreq(0, 50e6);\n");
  EXPECT_NO_THROW(readImage(imageOf(driver))->getSection(".required_sample_rate"));
  EXPECT_TRUE(containsRun(instructions(driver), {"st R1, 141"})) << driver.getListing();
}

// Refusals become errors at the call's line; warnings leave the program.
TEST(AWGCompilerImplBuiltinsTest, MessagesAtTheCallsLine) {
  struct Case {
    AwgDeviceType kind;
    const char* code;
    const char* report;
  };
  const Case cases[] = {
      {AwgDeviceType::Kaltor, "waitDIOTrigger();\nwaitTlinkTrigger();\n",
       "Compiler Error (line: 2): DIO and Tlink external triggering can't be mixed in the same program\n"},
      {AwgDeviceType::Doravi, "var a;\nwaitDemodOscPhase(9);\n",
       "Compiler Error (line: 2): 'waitDemodOscPhase' index must be between 1 and 8\n"},
      {AwgDeviceType::Doravi, "setInt(\"outputpwas/0/samplecount\", 1e19);\n",
       "Compiler Error (line: 1): value 1e+19 is out of range for 64 bits\n"},
      {AwgDeviceType::Kaltor, "var a;\nsetInt(\"oscs/0/freq\", getDigTrigger(1));\n",
       "Compiler Error (line: 2): frequency node 'oscs/0/freq' can only be set using a const or cvar\n"},
  };
  for (const Case& c : cases) {
    const AWGCompilerConfig config = driverConfig(c.kind);
    AWGCompilerImpl driver(config);
    // A failing compile throws only a generic message; the located error goes to the compile
    // report.
    EXPECT_EQ(compileFailure(driver, c.code), "Compiler error while evaluating sequence") << c.code;
    EXPECT_EQ(driver.getCompileReport(), c.report) << c.code;
  }
  const AWGCompilerConfig config = driverConfig(AwgDeviceType::Kaltor);
  AWGCompilerImpl driver(config);
  // This compile succeeds, and the lost fraction of 2.5 is only reported as a warning.
  driver.compileString("var a;\nsetInt(\"oscs/phasereset\", 2.5);\n");
  EXPECT_EQ(driver.getCompileReport(),
            "Warning (line: 2): node 'oscs/phasereset' requires an integer value, therefore the double "
            "precision is lost\n");
}

}  // namespace
}  // namespace vexor::testing
