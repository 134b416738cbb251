#include "CompilerFixture.h"

#include "codegen/EvaluationBudget.h"
#include "foundation/Exception.h"
#include "foundation/TempFolder.h"
#include "ir/AsmList.h"
#include "waveforms/RawWaveFile.h"
#include "waveforms/Waveform.h"
#include "waveforms/WavetableFront.h"
#include "waveforms/WavetableIR.h"

#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

// No list of a finished compile, whether it succeeded or failed, keeps
// entries in the thread's list store: a compiler compiles many programs in
// turn, and entries kept from one would keep the store from being freed for
// every later one.
TEST(CompilerPipelineTest, ACompileLeavesNothingStored) {
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  const char* const programs[] = {
      "var x = getUserReg(0);\nif (x > 1) { x = x - 1; } else { x = x + 2; }\nwhile (x > 0) { x = x - 1; }\n"
      "if (1) { setUserReg(0, x); } else { setUserReg(1, x); }\nrepeat (3) { wait(4); }",
      "void f(var a) {\n  setUserReg(0, a);\n}\nf(1);\nf(2);",
      "var x = getUserReg(0);\nif (x) { continue; } else { x = 1; }",
  };
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    try {
      setup.compiler->compile(program);
    } catch (const std::exception&) {
      // a failed compile must give its entries back as well
    }
    EXPECT_EQ(AsmList::storedEntries(), 0u);
  }
}

TEST(CompilerPipelineTest, LineEndings) {
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  struct Case {
    std::string text;
    std::string unified;
  };
  const Case cases[] = {
      {"a\r\nb\rc\r\n", "a\nb\rc\n"},  // with CR LF pairs a lone CR stays
      {"a\rb\r", "a\nb\n"},            // otherwise every CR is a line feed
      {"\r\r\n", "\r\n"},
      {"a\nb", "a\nb"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(setup.compiler->unifyLineEndings(c.text), c.unified);
  }

  // Lines counted after unification: the error is on line 3 either way.
  for (const char* text : {"var a;\r\n\r\nvar a;", "var a;\r\rvar a;"}) {
    CompilerSetup fresh(AwgDeviceType::MusaroSg);
    compileError(*fresh.compiler, text);
    ASSERT_EQ(fresh.compiler->getCompileMessages().size(), 1u);
    EXPECT_EQ(fresh.compiler->getCompileMessages()[0].line, 3);
  }
}

// The comments quote the lines of the text as parsed, CR LF pairs unified.
TEST(CompilerPipelineTest, SourceLineCommentsQuoteTheLines) {
  AWGCompilerConfig config = CompilerSetup(AwgDeviceType::MusaroSg).config;
  config.sourceLineComments = true;
  for (const char* text : {"var a = getUserReg(0);\n\nsetUserReg(1, a);\n",
                           "var a = getUserReg(0);\r\n\r\nsetUserReg(1, a);\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    CompilerSetup setup(config);
    std::vector<std::string> comments;
    for (const Assembler& record : setup.compiler->compile(text).first) {
      if (!record.comment.empty()) comments.emplace_back(record.comment);
    }
    EXPECT_EQ(comments, (std::vector<std::string>{"1: var a = getUserReg(0);", "3: setUserReg(1, a);"}));
  }
}

TEST(CompilerPipelineTest, AProgramWithoutStatementsGivesTheEmptyResult) {
  for (const char* text : {"", "// nothing\n", "/* still nothing */", "\n\n"}) {
    CompilerSetup setup(AwgDeviceType::Doravi);
    const std::string fileWave = setup.wavetable->newEmptyWaveform("file")->name;
    const auto result = setup.compiler->compile(text);
    EXPECT_TRUE(result.first.empty()) << text;
    ASSERT_TRUE(result.second);
    EXPECT_EQ(result.second->size(), 1u);
    EXPECT_TRUE(result.second->getWaveformByName(fileWave));
    EXPECT_TRUE(setup.compiler->getCompileMessages().empty()) << text;
  }
}

// Programs that would take many gigabytes of samples stop at the line that
// passes the sample budget, before that line's samples are made: one huge
// wave (against the default budget), a wave doubled again and again, a
// wave made anew in a loop and a placeholder read as data (against a budget
// of 10^6 samples).
TEST(CompilerPipelineTest, TheSampleBudgetStopsProgramsBeforeTheirMemoryIsTaken) {
  std::string doubling = "wave w0 = ones(1000);\n";
  for (int k = 1; k <= 40; ++k) {
    doubling += "wave w" + std::to_string(k) + " = join(w" + std::to_string(k - 1) + ", w" +
                std::to_string(k - 1) + ");\n";
  }
  struct Case {
    std::string program;
    std::uint64_t memory;
    int line;
  };
  const std::uint64_t defaultMemory = EvaluationBudget::standard().memoryBytes;
  const Case cases[] = {
      {"var a;\nwave w = zeros(1000000000);\n", defaultMemory, 2},
      // w9 would bring the total to 1000 * (2^10 - 1) samples.
      {doubling, 9000000, 10},
      {"cvar i;\nfor (i = 0; i < 200; i++) {\n  wave w = sine(10000, 1.0, i, 1);\n}\n", 9000000, 3},
      // A placeholder read by element takes on its zeros.
      {"wave p = placeholder(2000000);\ncvar x = p[1];\n", 9000000, 2},
  };
  for (const Case& c : cases) {
    CompilerSetup setup(AwgDeviceType::Kaltor);
    EvaluationBudget::Limits limits = setup.compiler->getEvaluationLimits();
    limits.memoryBytes = c.memory;
    setup.compiler->setEvaluationLimits(limits);
    EXPECT_EQ(compileError(*setup.compiler, c.program), "Error in sequence");
    const std::string refusal = "compilation stopped: the program holds more than " + std::to_string(c.memory) +
                                " bytes of memory while it is compiled, most of them for its waveforms' samples (";
    bool found = false;
    for (const CompilerMessage& m : setup.compiler->getCompileMessages()) {
      if (m.text.rfind(refusal, 0) != 0) continue;
      found = true;
      EXPECT_EQ(m.line, c.line) << c.program;
    }
    EXPECT_TRUE(found) << c.program;
  }
}

// A text whose syntax tree would pass the memory limit is refused while it
// is parsed, at the line where it passes it; the compiler then compiles the
// next program as usual.
TEST(CompilerPipelineTest, ATreeAboveTheMemoryLimitIsRefusedWhereItPassesIt) {
  CompilerSetup setup(AwgDeviceType::Kaltor);
  EvaluationBudget::Limits limits = setup.compiler->getEvaluationLimits();
  limits.memoryBytes = 5000 * 128;
  setup.compiler->setEvaluationLimits(limits);
  std::string program = "var a = 0;\n";
  for (int i = 0; i < 3000; ++i) program += "a = a + 1;\n";
  EXPECT_EQ(compileError(*setup.compiler, program), "Error in sequence");
  const auto messages = setup.compiler->getCompileMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "compilation stopped: the program's syntax tree takes more than 640000 bytes of memory (the program "
            "is too long)");
  // A statement makes a handful of nodes: the limit falls within the text.
  EXPECT_GT(messages[0].line, 5000 / 10);
  EXPECT_LT(messages[0].line, 5000 / 2);
  EXPECT_NO_THROW(setup.compiler->compile("var a = 0;\na = a + 1;\n"));
}

// The first message that starts with `prefix`, or "" when none does.
std::string messageStartingWith(const Compiler& compiler, const std::string& prefix) {
  for (const CompilerMessage& m : compiler.getCompileMessages()) {
    if (m.text.rfind(prefix, 0) == 0) return m.text;
  }
  return "";
}

// The scanner's copy of a long text is refused before it is taken, naming
// the text; a short text compiles.
TEST(CompilerPipelineTest, TheScannersCopyOfALongTextIsRefusedBeforeItIsTaken) {
  const std::string refusal = "compilation stopped: the program holds more than 4000000 bytes of memory while it is "
                              "compiled, most of them for its program text (";
  const struct {
    std::size_t length;
    bool refused;
  } cases[] = {{4'500'000, true}, {20'000, false}};
  for (const auto& c : cases) {
    CompilerSetup setup(AwgDeviceType::Kaltor);
    EvaluationBudget::Limits limits = setup.compiler->getEvaluationLimits();
    limits.memoryBytes = 4'000'000;
    setup.compiler->setEvaluationLimits(limits);
    const std::string error = compileError(*setup.compiler, "// " + std::string(c.length, 'x') + "\nvar a;\n");
    EXPECT_EQ(!messageStartingWith(*setup.compiler, refusal).empty(), c.refused) << error;
    EXPECT_EQ(error == "<no exception>", !c.refused) << error;
  }
}

std::string repeated(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Parsing is charged by the characters scanned and the tokens taken, and
// the statement lists count with the tree though empty statements make no
// node: a long text is refused while it is parsed, naming its cause, and the
// compiler then compiles the next program as usual. Short texts of the same
// kinds compile.
TEST(CompilerPipelineTest, ParsingIsChargedAndItsListsCountWithTheTree) {
  const std::string slow = "compilation stopped: the program would take more than 0.001 s of processor time to "
                           "compile, most of it parsing its text (the program is too long)";
  const std::string large = "compilation stopped: the program's syntax tree takes more than 640000 bytes of "
                            "memory (the program is too long)";
  struct Case {
    std::string program;
    EvaluationBudget::Limits limits;
    std::string refusal;  // "" when the program compiles
  };
  const EvaluationBudget::Limits small{1'000'000'000, 640'000};
  const Case cases[] = {
      {"var a = 1;\n" + std::string(200'000, ';') + "\n", {EvaluationBudget::standard().work, 640'000}, large},
      {"var a = 1;\n" + std::string(2'000, ';') + "\n", small, ""},
      {"var a = 0;\n" + repeated("a = a + 1;\n", 50'000), {1'000'000'000, EvaluationBudget::standard().memoryBytes},
       slow},
      {"var a = 0;\n" + repeated("a = a + 1;\n", 50), small, ""},
      // Refused deep inside a nesting, with the parser's stack grown far
      // beyond the room it starts with: nothing of it is left behind.
      {"var a = 0;\na = " + repeated("-(", 3'000) + repeated("a + ", 20'000) + "a" + repeated(")", 3'000) + ";\n",
       {1'000'000'000, EvaluationBudget::standard().memoryBytes}, slow},
      // Charged before the scan: refused at the first line.
      {"var a = 0; //" + std::string(1'000'000, ' ') + "\n", {100'000'000, 4'000'000},
       "compilation stopped: the program would take more than 0.0001 s of processor time to compile, most of it "
       "parsing its text (the program is too long)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.substr(0, 40));
    CompilerSetup setup(AwgDeviceType::Kaltor);
    setup.compiler->setEvaluationLimits(c.limits);
    if (c.refusal.empty()) {
      EXPECT_NO_THROW(setup.compiler->compile(c.program));
      continue;
    }
    EXPECT_EQ(compileError(*setup.compiler, c.program), "Error in sequence");
    const auto messages = setup.compiler->getCompileMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, c.refusal);
    setup.compiler->setEvaluationLimits(EvaluationBudget::standard());
    EXPECT_NO_THROW(setup.compiler->compile("var a = 0;\na = a + 1;\n"));
  }
}

// The samples of a wave read from its file, in every layout, count as
// every wave's samples, before they are made; the lines and values read are
// charged. Each file of 36000 samples passes a limit of 400000 bytes (its
// text and the compile's own memory fit), and compiles under the standard
// limits.
TEST(CompilerPipelineTest, WaveFilesAreChargedBeforeTheirSamplesAreMade) {
  test::TempFolder folder;
  const std::string words(72000, '\0');
  struct Case {
    const char* name;
    std::string content;
    Waveform::File::Type type;
  };
  const Case cases[] = {
      {"plain.csv", repeated("0.5\n", 36000), Waveform::File::Type::CSV},
      {"table.csv", "% Time (s); a; b\n" + repeated("0\n", 18000), Waveform::File::Type::CSV},
      {"list.csv", "% Time (s); v\n" + repeated("1, 0.5\n", 36000), Waveform::File::Type::CSV},
      {"raw.wave", words, Waveform::File::Type::RAW},
  };
  const std::string refusal = "compilation stopped: the program holds more than 400000 bytes of memory while it is "
                              "compiled, most of them for its waveforms' samples (";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.writeFile(c.name, c.content);
    for (const bool limited : {true, false}) {
      CompilerSetup setup(AwgDeviceType::Kaltor);
      if (c.type == Waveform::File::Type::RAW) {
        setup.wavetable->newWaveformFromFile("w", RawWaveFile::unread(36000), path, c.type);
      } else {
        setup.wavetable->newWaveformFromFile("w", path, c.type);
      }
      if (!limited) {
        EXPECT_NO_THROW(setup.compiler->compile("playWave(\"w\");\n"));
        continue;
      }
      setup.compiler->setEvaluationLimits({EvaluationBudget::standard().work, 400'000});
      EXPECT_EQ(compileError(*setup.compiler, "playWave(\"w\");\n"), "Error in sequence");
      EXPECT_NE(messageStartingWith(*setup.compiler, refusal), "") << ::testing::PrintToString(messageTexts(*setup.compiler));
    }
  }

  // Lines read are charged as they are read, before any sample is made.
  const std::string path = folder.writeFile("comments.csv", "0.5\n" + repeated("% comment\n", 200'000));
  CompilerSetup setup(AwgDeviceType::Kaltor);
  setup.wavetable->newWaveformFromFile("w", path, Waveform::File::Type::CSV);
  setup.compiler->setEvaluationLimits({1'000'000'000, EvaluationBudget::standard().memoryBytes});
  EXPECT_EQ(compileError(*setup.compiler, "playWave(\"w\");\n"), "Error in sequence");
  EXPECT_NE(messageStartingWith(*setup.compiler,
                                "compilation stopped: the program would take more than 0.001 s of processor time to "
                                "compile, most of it reading its wave files (use smaller files)"),
            "")
      << ::testing::PrintToString(messageTexts(*setup.compiler));
}

// What a compile counts does not depend on the compiles before it on the
// thread: the chunks of instruction entries and the recycled blocks that a
// large compile leaves for the next are set aside until they are used.
TEST(CompilerPipelineTest, AProgramCountsTheSameMemoryWhateverCameBefore) {
  const auto peak = [](const std::string& program) {
    CompilerSetup setup(AwgDeviceType::Kaltor);
    setup.compiler->compile(program);
    return setup.compiler->getEvaluationBudget().peakBytesHeld();
  };
  const std::string program = "var a = 0;\ncvar i;\nfor (i = 0; i < 3000; i++) { a = a + i; }\n";
  peak(program);  // tables made once per process, on first use
  const std::uint64_t alone = peak(program);
  EXPECT_GT(alone, 100'000u);
  peak("var a = 0;\ncvar i;\nfor (i = 0; i < 30000; i++) { a = a + i; }\n");
  EXPECT_EQ(peak(program), alone);
}

// Only the code that stays counts against the memory limit: the branch a
// compile-time condition does not take, the code of compile-time calls and
// a repeat's trial are released. Each program makes far more code than the
// limit admits while it is compiled, and keeps little of it, unless the
// condition is turned.
TEST(CompilerPipelineTest, CodeThatIsDroppedDoesNotCountAgainstTheMemoryLimit) {
  const std::string statements = [] {
    std::string text;
    for (int i = 0; i < 12; ++i) text += "setUserReg(1, getUserReg(2) + 1); wait(10); setTrigger(1);\n";
    return text;
  }();
  const std::string untaken = "const DEBUG = 0;\ncvar acc = 0;\ncvar k;\nfor (k = 0; k < 400; k++) {\n"
                              "if (DEBUG) {\n" + statements + "} else { acc = acc + k; }\n}\nsetUserReg(0, acc);\n";
  const std::string calls = "const amp(const x) { info(\"amp %1%\", x); return x * 0.5; }\ncvar best = 0;\ncvar i;\n"
                            "cvar j;\nfor (i = 0; i < 60; i++) { for (j = 0; j < 60; j++) {\n"
                            "best = best + amp(i) * amp(j); } }\nsetUserReg(0, best);\n";
  CompilerSetup setup(AwgDeviceType::Kaltor);
  EvaluationBudget::Limits limits = setup.compiler->getEvaluationLimits();
  limits.memoryBytes = 400000;
  setup.compiler->setEvaluationLimits(limits);
  for (const std::string& program : {untaken, calls}) {
    EXPECT_NO_THROW(setup.compiler->compile(program)) << program;
  }
  std::string taken = untaken;
  taken.replace(taken.find("DEBUG = 0"), 9, "DEBUG = 1");
  EXPECT_EQ(compileError(*setup.compiler, taken), "Error in sequence");
  const auto messages = setup.compiler->getCompileMessages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().text.rfind("compilation stopped: the program holds more than 400000 bytes", 0), 0u)
      << messages.back().text;
}

// Code that is dropped is charged for what its evaluation did, not for what
// the code kept would cost: its plays are never planned, and its messages
// are checked, not formatted. Each program with its plays or messages in
// the branch not taken compiles within a limit that the same program with
// the branch taken passes, by the work named. A lock without an unlock
// walks the rest of the program, and each such walk is charged.
TEST(CompilerPipelineTest, DroppedCodeIsChargedForWhatItDid) {
  const std::string plays = repeated("playWave(w); ", 8);
  const std::string messages = repeated("info(\"pass %d\", i); ", 4);
  const auto branch = [](const std::string& taken, const std::string& body) {
    return "const DEBUG = " + taken + ";\nwave w = ones(64);\ncvar acc = 0;\ncvar i;\n"
           "for (i = 0; i < 4000; i++) {\n  if (DEBUG) { " + body + "} else { acc = acc + i; }\n}\n"
           "setUserReg(0, acc);\n";
  };
  const auto locks = [](const std::string& body) {
    return "wave w = ones(64);\ncvar i;\nfor (i = 0; i < 2000; i++) { " + body + " }\n";
  };
  const auto refusal = [](const std::string& limit, const std::string& most) {
    return "compilation stopped: the program would take more than " + limit +
           " s of processor time to compile, most of it " + most;
  };
  const std::string planning = "planning the wave memory of its plays (play fewer waves)";
  const std::string formatting =
      "formatting messages of long texts in loops the compiler unrolls (print fewer or shorter texts)";
  struct Case {
    AwgDeviceType kind;
    std::string program;
    std::uint64_t milliseconds;
    std::string refusal;  // "" when the program compiles
  };
  // A play evaluated costs about as much as its planning: the limit of the
  // plays leaves room for their evaluation, not for both.
  const Case cases[] = {
      {AwgDeviceType::MusaroSg, branch("0", plays), 35, ""},
      {AwgDeviceType::MusaroSg, branch("1", plays), 35, refusal("0.035", planning)},
      {AwgDeviceType::MusaroSg, branch("0", messages), 25, ""},
      {AwgDeviceType::MusaroSg, branch("1", messages), 25, refusal("0.025", formatting)},
      {AwgDeviceType::Doravi, locks("lock(w); playWave(w); unlock(w);"), 25, ""},
      {AwgDeviceType::Doravi, locks("lock(w); playWave(w);"), 25, refusal("0.025", planning)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    CompilerSetup setup(c.kind);
    setup.compiler->setEvaluationLimits({c.milliseconds * 1'000'000'000, EvaluationBudget::standard().memoryBytes});
    EXPECT_EQ(budgetOutcome(*setup.compiler, c.program), c.refusal);
  }
}

// Where not all waves fit in the cache, each play keeps its own load, which
// the planner places and fills in too: as many plays of 20 waves in turn
// are refused where plays of one of them compile.
TEST(CompilerPipelineTest, LoadsKeptWithTheirPlaysAreCharged) {
  std::string waves;
  std::string inTurn;
  std::string oneWave;
  for (int k = 0; k < 20; ++k) {
    waves += "wave w" + std::to_string(k) + " = ones(4096) * " + std::to_string(0.01 * (k + 1)) + ";\n";
    inTurn += "playWave(w" + std::to_string(k) + "); ";
    oneWave += "playWave(w0); ";
  }
  const std::string warning = "waveforms are not fitting into cache memory, gapless playback is not guaranteed";
  for (const std::string& body : {oneWave, inTurn}) {
    CompilerSetup setup(AwgDeviceType::Doravi);
    setup.compiler->setEvaluationLimits({9'000'000'000, EvaluationBudget::standard().memoryBytes});
    const std::string program = waves + "cvar i;\nfor (i = 0; i < 200; i++) { " + body + "}\n";
    if (body == oneWave) {
      EXPECT_NO_THROW(setup.compiler->compile(program));
      continue;
    }
    EXPECT_THROW(setup.compiler->compile(program), CompilerException);
    EXPECT_EQ(messageTexts(*setup.compiler),
              (std::vector<std::string>{"1 22 " + warning,
                                        "0 0 compilation stopped: the program would take more than 0.009 s of "
                                        "processor time to compile, most of it planning the wave memory of its "
                                        "plays (play fewer waves)"}));
  }
}

// The planning of the plays kept counts against the memory limit before it
// runs, beside what the evaluation holds; dropped plays take none of it.
TEST(CompilerPipelineTest, PlanningCountsTheMemoryOfThePlaysKept) {
  const auto program = [](const std::string& taken) {
    return "const DEBUG = " + taken + ";\nwave w = ones(64);\ncvar acc = 0;\ncvar i;\n"
           "for (i = 0; i < 4000; i++) {\n  if (DEBUG) { " + repeated("playWave(w); ", 8) +
           "} else { acc = acc + i; }\n}\n";
  };
  for (const char* taken : {"0", "1"}) {
    SCOPED_TRACE(taken);
    CompilerSetup setup(AwgDeviceType::MusaroSg);
    setup.compiler->setEvaluationLimits({EvaluationBudget::standard().work, 24'000'000});
    if (taken == std::string("0")) {
      EXPECT_NO_THROW(setup.compiler->compile(program(taken)));
      continue;
    }
    EXPECT_THROW(setup.compiler->compile(program(taken)), CompilerException);
    EXPECT_EQ(budgetRefusal(*setup.compiler).rfind("compilation stopped: the program holds more than 24000000 bytes "
                                                   "of memory while it is compiled, most of them for the planning "
                                                   "of its plays (",
                                                   0),
              0u)
        << budgetRefusal(*setup.compiler);
  }
}

// Memory that runs out while the program is evaluated ends the compilation
// with an error at the line being evaluated; the compiler stays usable.
TEST(CompilerPipelineTest, RunningOutOfMemoryIsACompilerErrorAtTheLine) {
  // Fails the fifth check of the cancel request, which is made for every
  // evaluated node: the memory of some node of the program runs out.
  struct FailingAllocation : CancelCallback {
    int calls = 0;
    bool isCancelled() override {
      if (++calls == 5) throw std::bad_alloc();
      return false;
    }
  };
  CompilerSetup setup(AwgDeviceType::Kaltor);
  auto failing = std::make_shared<FailingAllocation>();
  setup.compiler->setCancelCallback(failing);
  EXPECT_EQ(compileError(*setup.compiler, "var a = 1;\nvar b = 2;\nvar c = 3;\n"),
            "Error in sequence");
  const auto messages = setup.compiler->getCompileMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].type, CompilerMessage::error);
  EXPECT_EQ(messages[0].text,
            "out of memory: the program needs more memory than the compiler can take");
  EXPECT_GE(messages[0].line, 1);
  EXPECT_LE(messages[0].line, 3);

  EXPECT_NO_THROW(setup.compiler->compile("var a = 1;\n"));
}

TEST(CompilerPipelineTest, DeviceNumberMustBeBelowTheDeviceCount) {
  AWGCompilerConfig config = moduleConfig(AwgDeviceType::Kaltor);
  config.deviceNumber = 1;
  CompilerSetup setup(config);
  EXPECT_EQ(compileError(*setup.compiler, "var a;"), "invalid device nr 1, just 1 devices activated");
}

// The frame around a program: the "start" label (erased, as nothing jumps to
// it), the default configuration word where the root load stood, and wwvf,
// nop, end; kinds 1 and 4 begin with the Doravi unsync sequence, the second
// generation signals that it is ready behind the (here empty) front loads.
TEST(CompilerPipelineTest, FramePerCoreKind) {
  const std::vector<std::string> unsync = {"\tst R0, 68", "\tst R0, 69", "\tcwvf 5242816"};
  const std::vector<std::string> ready = {"\tcwvf 5242816", "\tst R0, 146"};
  const std::vector<std::string> close = {"\twwvf", "\tnop", "\tend"};
  struct Case {
    AwgDeviceType kind;
    bool doravi;
  };
  for (const Case& c : {Case{AwgDeviceType::Doravi, true}, Case{AwgDeviceType::Pinvel, true},
                        Case{AwgDeviceType::Kaltor, false}, Case{AwgDeviceType::MusaroQa, false},
                        Case{AwgDeviceType::MusaroSg, false}, Case{AwgDeviceType::MusaroSgNx, false}}) {
    CompilerSetup setup(c.kind);
    std::vector<std::string> expected = c.doravi ? unsync : ready;
    expected.insert(expected.end(), close.begin(), close.end());
    EXPECT_EQ(listing(setup.compiler->compile("var a;").first), expected)
        << static_cast<int>(c.kind);
    EXPECT_TRUE(setup.compiler->getCompileMessages().empty());
  }
}

// A compiler compiles again from a clean state: labels, registers and
// messages start over.
TEST(CompilerPipelineTest, RecompilingGivesTheSameResult) {
  AWGCompilerConfig config = moduleConfig(AwgDeviceType::MusaroSg);
  config.optimizerPasses = 0;
  CompilerSetup setup(config);
  const auto first = listing(setup.compiler->compile("var a;\nvar b;").first);
  EXPECT_EQ(compileError(*setup.compiler, "continue;"), "Compiler error while evaluating sequence");
  EXPECT_EQ(listing(setup.compiler->compile("var a;\nvar b;").first), first);
  EXPECT_TRUE(setup.compiler->getCompileMessages().empty());
  EXPECT_EQ(first.at(1), "start0:");
}

// Labels take a listing row but give no record; placeholders take neither.
TEST(CompilerPipelineTest, LineMapOfTheFrame) {
  AWGCompilerConfig config = moduleConfig(AwgDeviceType::MusaroSg);
  config.optimizerPasses = 0;
  CompilerSetup setup(config);
  setup.compiler->compile("var a;");
  EXPECT_EQ(setup.compiler->getLineMap(0),
            (std::vector<int>{0, 0, 1, 0, 1, 1, 3, 0, 2, 2, 4, 0, 3, 3, 5, 0, 4, 4, 6, 0}));
  EXPECT_EQ(setup.compiler->getLineMap(100),
            (std::vector<int>{100, 0, 1, 0, 101, 1, 3, 0, 102, 2, 4, 0, 103, 3, 5, 0, 104, 4, 6, 0}));
}

// The scanner stops at a NUL character; text after it is reported as lost.
TEST(CompilerPipelineTest, TextAfterANulIsWarnedAbout) {
  struct Case {
    std::string text;
    std::vector<std::string> messages;
  };
  const std::string warning = "the program text ends at a NUL character; the text after it is ignored";
  const Case cases[] = {
      {std::string("var a;\n\nvar b;\0continue;", 24), {"1 3 " + warning}},
      {std::string("var a;\r\n\0x", 10), {"1 2 " + warning}},
      {std::string("var a;\0", 7), {}},
      {"var a;", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    CompilerSetup setup(AwgDeviceType::MusaroSg);
    EXPECT_NO_THROW(setup.compiler->compile(c.text));
    EXPECT_EQ(messageTexts(*setup.compiler), c.messages);
  }
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The dumps hold the list and the wavetable; the self-check through their
// text forms changes nothing.
TEST(CompilerPipelineTest, DumpsAndTheSerializationSelfCheck) {
  test::TempFolder folder;
  AWGCompilerConfig config = moduleConfig(AwgDeviceType::Doravi);
  const std::vector<std::string> plain = listing(CompilerSetup(config).compiler->compile("var a;").first);

  config.asmListDumpPath = folder.file("list.asm");
  config.wavetableDumpPath = folder.file("table.json");
  config.serializationCheck = true;
  CompilerSetup setup(config);
  EXPECT_EQ(listing(setup.compiler->compile("var a;").first), plain);
  EXPECT_EQ(fileText(*config.asmListDumpPath).rfind("start0:", 0), 0u);
  EXPECT_EQ(fileText(*config.wavetableDumpPath).rfind("{\"wavetableManager\":", 0), 0u);

  config.asmListDumpPath = (folder.path() / "no" / "list.asm").string();
  CompilerSetup unwritable(config);
  try {
    unwritable.compiler->compile("var a;");
    ADD_FAILURE() << "no exception";
  } catch (const VXAWGCompilerException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Could not write to file '" + *config.asmListDumpPath + "': invalid path or filename");
  }
}

TEST(CompilerPipelineTest, SyntaxTreePrintOnRequest) {
  AWGCompilerConfig config = moduleConfig(AwgDeviceType::MusaroSg);
  config.debugPrintFlags = 2;
  CompilerSetup setup(config);
  ::testing::internal::CaptureStdout();
  setup.compiler->compile("var a;");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Generated Abstract Syntax Tree:\n" + std::string(47, '-') +
                "\neVARIABLE = a (var) [INOUT]  (line: 1)\n");
}

}  // namespace
}  // namespace vexor::testing
