#include "ControlFlowFixture.h"

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

// A var value: the cycle count (4 per entry), one compare-and-branch pair per
// case, then the bodies, each starting with a wait on the trigger word. The
// labels: "end", one "case" per case, then "default".
TEST(CompilerSwitchTest, RunTimeDispatch) {
  const Outcome outcome = compileRaw(
      "void f(var x) {\n switch (x) {\n case 1: info(\"a\");\n case 3: info(\"b\");\n"
      " default: info(\"c\");\n }\n}\nf(1);");
  EXPECT_EQ(outcome.error, noException);
  const std::vector<std::string> expected = {
      "\tcwvf 5242816", "start9:", "\tst R0, 146", "\taddi R8, R0, 1",
      "\taddi R9, R0, 12", "\tst R9, 26", "\taddi R10, R8, -1", "\tbrz R10, case6",
      "\taddi R12, R8, -3", "\tbrz R12, case7", "\tnop", "\tjmp default8",
      "case6:", "\taddi R11, R0, 0", "\taddiu R11, R11, 131072", "\twtrig R11, R11", "\tmsg a", "\tjmp end5",
      "case7:", "\taddi R13, R0, 0", "\taddiu R13, R13, 131072", "\twtrig R13, R13", "\tmsg b", "\tjmp end5",
      "default8:", "\taddi R14, R0, 0", "\taddiu R14, R14, 131072", "\twtrig R14, R14", "\tmsg c", "\tjmp end5",
      "end5:", "ret4:", "\twwvf", "\tnop", "\tend"};
  EXPECT_EQ(outcome.listing, expected);
}

// A compile-time value selects by the integer parts of value and labels
// (2.5 is case 2); a default runs only when no label matches, wherever the
// matching label stands; the other clauses are checked but leave no code.
TEST(CompilerSwitchTest, CompileTimeSelection) {
  const char* const function =
      "void f(const x) {\n switch (x) {\n default: info(\"d\");\n case 1: info(\"a\");\n"
      " case 2.5: info(\"b\"); info(\"b2\");\n }\n}\n";
  const Case cases[] = {
      {"f(1);", noException, {"1 5 case should be a natural number, gets rounded from 2.5 to 2", "2 4 a"}},
      {"f(2);", noException, {"1 5 case should be a natural number, gets rounded from 2.5 to 2", "2 5 b", "2 5 b2"}},
      {"f(7);", noException, {"1 5 case should be a natural number, gets rounded from 2.5 to 2", "2 3 d"}},
      {"switch (3) {\ncase 1: info(\"a\");\ncase 2: info(\"b\");\n}", noException, {}},
      {"switch (3) {\ncase 1: continue;\n}", evaluationFailed, {"0 2 continue statement is not supported"}},
      // A cvar declared in a clause not taken counts its own loop to its
      // end; what the clause writes to the cvars around it is dropped.
      {"cvar c = 0; cvar z = 0;\nswitch (3) {\ncase 1: cvar k; for (k = 0; k < 4; k++) { c = k; }\n"
       "default: z = 1;\n}\ninfo(\"z %d c %d\", z, c);",
       noException, {"2 6 z 1 c 0"}},
  };
  for (const Case& c : cases) {
    const Outcome outcome = compileRaw(std::string(c.program[0] == 'f' ? function : "") + c.program);
    EXPECT_EQ(outcome.error, c.error) << c.program;
    EXPECT_EQ(outcome.messages, c.messages) << c.program;
  }
}

TEST(CompilerSwitchTest, Refusals) {
  const Case cases[] = {
      {"switch (1) {\ncase 1: info(\"a\");\ncase 1: info(\"b\");\n}", evaluationFailed, {"0 2 redefined case 1"}},
      {"switch (1) {\ndefault:\ndefault:\n}", evaluationFailed, {"0 4 redefined default case"}},
      {"switch (1) {\ninfo(\"x\");\ncase 1:\n}", evaluationFailed,
       {"0 1 required to define a case before any statement"}},
      {"void f(var x) {\n switch (1) {\n case x: info(\"a\");\n }\n}\nf(1);", evaluationFailed,
       {"0 3 case needs to be a const"}},
      {"switch (\"s\") {\ncase 1:\n}", evaluationFailed, {"0 1 switch expects a var or const argument"}},
      {"switch (1) {}", noException,
       {"1 1 switch statement contains no case statements and will, therefore, be ignored"}},
  };
  expectOutcomes(cases);
}

}  // namespace
}  // namespace vexor::testing
