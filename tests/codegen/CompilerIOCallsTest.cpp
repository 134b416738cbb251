// Programs that use digital I/O, feedback, user registers, readout, table
// entries and the pseudo-random generator, compiled through the whole
// pipeline.
#include "CompilerFixture.h"

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

// The program's own instructions: the frame's three leading entries (the
// unsync sequence, or the configuration word and the ready signal) and its
// closing wwvf, nop, end are dropped.
std::vector<std::string> body(AwgDeviceType kind, const std::string& program) {
  CompilerSetup setup(kind);
  std::vector<std::string> lines = listing(setup.compiler->compile(program).first);
  EXPECT_TRUE(setup.compiler->getCompileMessages().empty()) << program;
  const bool firstGeneration = kind == AwgDeviceType::Doravi || kind == AwgDeviceType::Pinvel;
  const std::size_t head = firstGeneration ? 3 : 2;
  if (lines.size() < head + 3) return {"<no frame>"};
  return std::vector<std::string>(lines.begin() + head, lines.end() - 3);
}

const char* const evaluationFailed = "Compiler error while evaluating sequence";

TEST(CompilerIOCallsTest, ProgramsCompile) {
  using Code = std::vector<std::string>;
  EXPECT_EQ(body(AwgDeviceType::MusaroSg, "setUserReg(3, 7);"),
            (Code{"\taddi R1, R0, 7", "\tst R1, 3", "\taddi R1, R0, 11", "\tst R1, 16", "\taddi R1, R0, 3",
                  "\tst R1, 17", "\ttrap"}));
  EXPECT_EQ(body(AwgDeviceType::MusaroSgNx, "executeTableEntry(QA_DATA_PROCESSED);"), Code{"\twvfet R0, 65536"});
  EXPECT_EQ(body(AwgDeviceType::Kaltor, "executeTableEntry(TLINK_DATA_RAW, 100);\nsetPRNGRange(1, 10);"),
            (Code{"\taddi R1, R0, 100", "\tst R1, 111", "\twvfet R0, 1024", "\taddi R1, R0, 1", "\tst R1, 117",
                  "\taddi R1, R0, 10", "\tst R1, 118"}));
  // A const equal to a data type plays that data source; a read's register
  // becomes the var.
  EXPECT_EQ(body(AwgDeviceType::Kaltor, "const c = 1024;\nexecuteTableEntry(c);\nvar x = getUserReg(5);\nsetID(x);"),
            (Code{"\twvfet R0, 1024", "\tld R2, 5", "\taddi R1, R0, 1165", "\tst R1, 105", "\taddi R1, R2, 0",
                  "\tst R1, 33"}));
  // The trigger word 1023 << 16 | 48, plus 255: 0x3FF012F.
  EXPECT_EQ(body(AwgDeviceType::Pinvel, "startQA(QA_INT_ALL, 1, 31, 255);\nwaitQAResultTrigger();"),
            (Code{"\taddi R1, R0, 31", "\tst R1, 33", "\taddi R1, R0, 303", "\taddiu R1, R1, 16368", "\tst R1, 34",
                  "\taddi R1, R0, 255", "\tst R1, 34", "\taddi R1, R0, 32", "\twtrig R1, R1"}));
}

// Refusals are errors at the line of the call; the first mixing of DIO
// and Tlink stops the program.
TEST(CompilerIOCallsTest, RefusalsStandAtTheLineOfTheCall) {
  struct Case {
    AwgDeviceType kind;
    const char* program;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {AwgDeviceType::Kaltor, "getDIO();\ngetFeedback(TLINK_DATA_RAW);",
       {"0 2 DIO and Tlink external triggering can't be mixed in the same program"}},
      {AwgDeviceType::MusaroSg, "\nsetPRNGSeed(0.5);", {"0 2 PRNG seed equal to zero is not valid"}},
      {AwgDeviceType::MusaroSg, "setPRNGSeed(\"seed\");", {"0 1 setPRNGSeed expects a single const or var argument"}},
      {AwgDeviceType::MusaroSg, "\n\nexecuteTableEntry(1, 2, 3);",
       {"0 3 function 'executeTableEntry' expects 1 or 2 arguments, 3 argument(s) given"}},
      {AwgDeviceType::MusaroSgNx, "executeTableEntry(QA_DATA_RAW);", {"0 1 executeTableEntry can't be used with QA_DATA_RAW"}},
      {AwgDeviceType::Pinvel, "startQAMonitor(256);",
       {"1 1 function 'startQAMonitor' is deprecated, please use 'startQA'",
        "0 1 invalid value for argument 1 of function startQAMonitor"}},
      {AwgDeviceType::MusaroQa, "startQA(QA_GEN_ALL, QA_INT_ALL, 1, 32);", {"0 1 invalid value for argument 4 of function startQA"}},
      {AwgDeviceType::Kaltor, "getUserReg(1024);", {"0 1 getUserReg register arguments must be in the range of 0 to 15"}},
      // A negative result address or trigger would spill into the other fields.
      {AwgDeviceType::Pinvel, "startQA(1, 0, -1);", {"0 1 invalid value for argument 3 of function startQA"}},
      {AwgDeviceType::Pinvel, "startQA(1, 0, 0, -1);", {"0 1 invalid value for argument 4 of function startQA"}},
      {AwgDeviceType::Kaltor, "cvar c = TLINK_DATA_RAW;\nvar x = getFeedback(c);",
       {"0 2 function 'getFeedback' expects (const) as argument"}},
      {AwgDeviceType::Kaltor, "cvar c = 1024;\nexecuteTableEntry(c);", {"0 2 Invalid table index used for executeTableEntry"}},
  };
  for (const Case& c : cases) {
    const CompileOutcome outcome = compileOn(c.kind, c.program);
    EXPECT_EQ(outcome.error, evaluationFailed) << c.program;
    EXPECT_EQ(outcome.messages, c.messages) << c.program;
  }
}

TEST(CompilerIOCallsTest, TheTriggerKindAndTheDIONodeReachTheCompiler) {
  CompilerSetup setup(AwgDeviceType::Doravi);
  setup.compiler->compile("setDIO(1);\ngetDIO();");
  EXPECT_EQ(setup.compiler->getExternalTriggerKind(), ExternalTriggerKind::DIO);
  EXPECT_EQ(setup.compiler->getNodeAccessList().size(), 1u);
}

}  // namespace
}  // namespace vexor::testing
