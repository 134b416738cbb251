#include "DriverFixture.h"

#include "driver/AWGCompiler.h"
#include "foundation/CompactJsonWriter.h"
#include "foundation/Exception.h"
#include "foundation/TessoraVersion.h"
#include "ir/Assembler.h"
#include "waveforms/Signal.h"
#include "foundation/TempFolder.h"
#include "waveforms/WavetableFront.h"
#include "waveforms/WavetableIR.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

using test::TempFolder;

std::string compileFailure(AWGCompilerImpl& driver, const std::string& code) {
  try {
    driver.compileString(code);
  } catch (const VXAWGCompilerException& e) {
    return e.what();
  }
  return "<no exception>";
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The configured FIFO play mode must be the core's; the refusal names the
// core and adds no message.
TEST(AWGCompilerImplTest, FifoModeMustMatchTheCore) {
  struct Case {
    AwgDeviceType kind;
    bool fifoMode;
    std::string failure;
  };
  const Case cases[] = {
      {AwgDeviceType::Kaltor, false, "FIFO play mode is required on device type 'BELTA'"},
      {AwgDeviceType::MusaroSg, true, "FIFO play mode is not supported on device type 'KIRURB'"},
      {AwgDeviceType::MusaroSgNx, true, "FIFO play mode is not supported on device type 'KIRUNX (SG)'"},
      {AwgDeviceType::Kaltor, true, "<no exception>"},
      {AwgDeviceType::Doravi, false, "<no exception>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    AWGCompilerConfig config = driverConfig(c.kind);
    config.fifoMode = c.fifoMode;
    AWGCompilerImpl driver(config);
    EXPECT_EQ(compileFailure(driver, "var a;"), c.failure);
    EXPECT_EQ(driver.getCompileReport(), "");
  }
}

TEST(AWGCompilerImplTest, UnsupportedCoreKind) {
  AWGCompilerConfig config = driverConfig(AwgDeviceType::Doravi);
  config.deviceType = AwgDeviceType::None;
  EXPECT_THROW(AWGCompilerImpl{config}, VXAWGCompilerException);
}

// A failed compilation leaves its reasons in the report, one line each; the
// next compilation starts a new report.
TEST(AWGCompilerImplTest, ReportAfterAFailure) {
  const AWGCompilerConfig config = driverConfig(AwgDeviceType::MusaroSg);
  AWGCompilerImpl driver(config);
  EXPECT_EQ(compileFailure(driver, "var a;\nvar a;\nvar b;\nvar b;"),
            "Compiler error while evaluating sequence");
  const std::vector<CompilerMessage>& messages = driver.getMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].line, 2);
  EXPECT_EQ(messages[1].line, 4);
  EXPECT_EQ(driver.getCompileReport(), messages[0].str(false) + "\n" + messages[1].str(false) + "\n");
  EXPECT_EQ(driver.getCompileReport().find("Compiler Error (line: 2): "), 0u);
  // Taken a line at a time, the report is the same, and the messages are
  // gone.
  const std::vector<std::string> expected = {messages[0].str(false) + "\n", messages[1].str(false) + "\n", ""};
  std::vector<std::string> lines;
  driver.takeCompileReport([&lines](std::string&& line) { lines.push_back(std::move(line)); });
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(driver.getMessages().empty());

  EXPECT_EQ(compileFailure(driver, "var c;"), "<no exception>");
  EXPECT_EQ(driver.getCompileReport(), "");
}

// A benchmark's audit: the compile runs with its lowered limits, and what
// was charged and counted is read back whether the compile succeeded or was
// refused.
TEST(AWGCompilerImplTest, BudgetAuditReadsTheCharges) {
  AWGCompilerConfig config = driverConfig(AwgDeviceType::Doravi);
  config.budgetAudit = std::make_shared<AWGCompilerConfig::BudgetAudit>();
  AWGCompilerImpl driver(config);
  const std::string loop = "cvar a = 0;\ncvar i;\nfor (i = 0; i < 100000; i++) { a = a + i; }\n";
  EXPECT_EQ(compileFailure(driver, loop), "<no exception>");
  const std::uint64_t charged = config.budgetAudit->workCharged;
  EXPECT_GT(charged, 0u);
  EXPECT_GT(config.budgetAudit->peakBytesCounted, 0u);

  config.budgetAudit->workLimit = charged / 4;
  EXPECT_NE(compileFailure(driver, loop), "<no exception>");
  EXPECT_NE(driver.getCompileReport().find("compilation stopped: the program would take more than"),
            std::string::npos);
  EXPECT_GE(config.budgetAudit->workCharged, charged / 4);
  EXPECT_LT(config.budgetAudit->workCharged, charged);

  config.budgetAudit->workLimit = 0;
  config.budgetAudit->memoryLimit = 1 << 16;
  EXPECT_NE(compileFailure(driver, "wave w = ones(1048576);\n"), "<no exception>");
  EXPECT_NE(driver.getCompileReport().find("bytes of memory"), std::string::npos);
  // A block that would pass the limit is refused before it is taken.
  EXPECT_GT(config.budgetAudit->peakBytesCounted, 0u);
  EXPECT_LE(config.budgetAudit->peakBytesCounted, 1u << 16);
}

// The processor time a compilation may take, set as low as a nanosecond:
// the first look at the thread's clock stops it, naming processor time and
// the work charged the most, however little work was charged.
TEST(AWGCompilerImplTest, ProcessorTimeCeilingStopsACompilation) {
  AWGCompilerConfig config = driverConfig(AwgDeviceType::Doravi);
  config.processorTimeCeiling = 1000;
  AWGCompilerImpl driver(config);
  const std::string loop = "cvar a = 0;\ncvar i;\nfor (i = 0; i < 100000; i++) { a = a + i; }\n";
  EXPECT_NE(compileFailure(driver, loop), "<no exception>");
  EXPECT_NE(driver.getCompileReport().find(
                "compilation stopped: the program took more than 1e-09 s of processor time to compile, the most "
                "any compilation may take; of its work, the most was evaluating unrolled loops"),
            std::string::npos)
      << driver.getCompileReport();
}

// After a syntax error neither the image nor the listing file is written,
// and neither raises.
TEST(AWGCompilerImplTest, SyntaxErrorWritesNothing) {
  TempFolder folder;
  const AWGCompilerConfig config = driverConfig(AwgDeviceType::Doravi);
  AWGCompilerImpl driver(config);
  EXPECT_EQ(compileFailure(driver, "var ;"), "Syntax error while parsing sequence");
  EXPECT_NE(driver.getCompileReport().find("Compiler Error (line: 1): "), std::string::npos);
  EXPECT_EQ(imageOf(driver), "");
  const std::string listingFile = folder.file("out.asm");
  EXPECT_NO_THROW(driver.writeAssemblerToFile(listingFile));
  EXPECT_FALSE(boost::filesystem::exists(listingFile));
}

// Exactly the maximum passes; one more fails with the counts. Only waves
// that are loaded and hold samples count.
TEST(AWGCompilerImplTest, InstructionAndWaveformLimits) {
  const DeviceConstants constants = getDeviceConstants(AwgDeviceType::Doravi);
  WavetableFront front(constants, 0, 0, "");
  auto add = [&front](std::size_t length, bool load) {
    front.newWaveform(Signal(Signal::ReserveOnly{}, length, MarkerBitsPerChannel(1, 0)), "gen", {})->load = load;
  };
  for (std::uint64_t i = 0; i < constants.maxWaveforms; ++i) add(32, true);
  add(32, false);
  add(0, true);
  const WavetableIR atLimit(front, constants, 0, 0, "", {});
  add(32, true);
  const WavetableIR beyond(front, constants, 0, 0, "", {});

  const std::uint64_t maxWords = constants.maxInstructionWords;
  EXPECT_EQ(AWGCompilerImpl::limitViolation(maxWords, atLimit, constants), std::nullopt);
  EXPECT_EQ(AWGCompilerImpl::limitViolation(maxWords + 1, atLimit, constants),
            "program is too large to fit into memory - has 1025 instructions, maximum is 1024");
  EXPECT_EQ(AWGCompilerImpl::limitViolation(maxWords, beyond, constants),
            "number of waveforms in wavetable is too large - has 16001 waveforms, maximum is 16000");
}

// A program one word beyond the core's instruction memory is refused with
// its words counted from its records, before its listing and its words are
// made; one word shorter it compiles into exactly the maximum. Each pass of
// the loop adds one word to what one pass and the rest of the program take.
TEST(AWGCompilerImplTest, TooLargeProgramIsRefusedBeforeItsListing) {
  const AWGCompilerConfig config = driverConfig(AwgDeviceType::Doravi);
  const std::uint64_t maxWords = getDeviceConstants(AwgDeviceType::Doravi).maxInstructionWords;
  const auto program = [](std::uint64_t passes) {
    return "var a = 1;\ncvar i;\nfor (i = 0; i < " + std::to_string(passes) + "; i++) { setDIO(a); }\n";
  };
  AWGCompilerImpl probe(config);
  probe.compileString(program(1));
  const std::uint64_t frame = sectionWords(*readImage(imageOf(probe)), ".text").size() - 1;
  ASSERT_LT(frame, maxWords);

  AWGCompilerImpl fits(config);
  fits.compileString(program(maxWords - frame));
  EXPECT_EQ(sectionWords(*readImage(imageOf(fits)), ".text").size(), maxWords);

  AWGCompilerImpl beyond(config);
  EXPECT_EQ(compileFailure(beyond, program(maxWords - frame + 1)), "Compiler error while generating assembly");
  EXPECT_EQ(beyond.getCompileReport(),
            "Compiler Error: program is too large to fit into memory - has 1025 instructions, maximum is 1024\n");
  EXPECT_EQ(beyond.getListing(), "");
}

TEST(AWGCompilerImplTest, Listing) {
  auto label = [](const std::string& name) {
    Assembler record;
    record.command = Assembler::LABEL;
    record.label = name;
    return record;
  };
  auto plain = [](Assembler::Command command, const std::string& comment = "") {
    Assembler record;
    record.command = command;
    record.comment = comment;
    return record;
  };
  const std::vector<Assembler> records = {
      plain(Assembler::NOP), label("start"), plain(Assembler::WWVF), plain(Assembler::EMPTY),
      label("a"),            label("longlabel"), plain(Assembler::NOP, "note"), plain(Assembler::END),
      label("tail")};
  EXPECT_EQ(AWGCompilerImpl::makeListing(records),
            "        \tnop\n"
            "start:  \twwvf\n"
            "a:      longlabel:" + records[6].str(true) + "\n"
            "        \tend\n"
            "tail:   ");
}

// The banner, the listing and a final line break; the creation time is the
// only line that changes from run to run.
TEST(AWGCompilerImplTest, ListingFile) {
  TempFolder folder;
  const AWGCompilerConfig config = driverConfig(AwgDeviceType::MusaroQa);
  AWGCompilerImpl driver(config);
  const std::string name = folder.file("prog.asm");
  EXPECT_THROW(driver.writeAssemblerToFile(name), VXAWGCompilerException);  // nothing compiled

  driver.compileString("var a;");
  driver.writeAssemblerToFile(name);
  std::string text = fileText(name);
  const std::regex created(R"(// Created     : \d{4}/\d\d/\d\d \d\d:\d\d:\d\d\n)");
  EXPECT_TRUE(std::regex_search(text, created)) << text;
  text = std::regex_replace(text, created, "// Created     : TIME\n");
  const std::string stars = "//" + std::string(78, '*') + "\n";
  EXPECT_EQ(text, stars + "// " + name + "\n//" + std::string(78, '-') + "\n" +
                      "//\n// This file was generated automatically, do not edit!\n//\n" +
                      "// Compiler    : vxAWG Compiler Version " +
                      std::string(TessoraVersion::fullVersion) + "\n" +
                      "// Created     : TIME\n//\n" + stars + "\n" + driver.getListing() + "\n");

  EXPECT_THROW(driver.writeAssemblerToFile((folder.path() / "no" / "such.asm").string()),
               VXAWGCompilerException);
}

TEST(AWGCompilerImplTest, CompileFile) {
  TempFolder folder;
  const AWGCompilerConfig config = driverConfig(AwgDeviceType::MusaroSg);
  AWGCompilerImpl driver(config);
  const std::string missing = folder.file("missing.kadl");
  EXPECT_EQ(([&] {
              try {
                driver.compileFile(missing);
              } catch (const VXAWGCompilerException& e) {
                return std::string(e.what());
              }
              return std::string();
            }()),
            "Input file '" + missing + "' does not exist");

  // A FIFO is refused, never waited on.
  const std::string fifo = folder.file("fifo.kadl");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(driver.compileFile(fifo), VXAWGCompilerException);

  const std::string program = folder.writeFile("prog.kadl", "var a;\n");
  driver.compileFile(program);
  EXPECT_EQ(driver.getJsonArguments("out"),
            R"({"destination":"out","source":")" + CompactJsonWriter::escape(program) + R"(","waves":""})");
}

TEST(AWGCompilerImplTest, ProgressReachesOneAfterACompilation) {
  struct Recorder : ProgressCallback {
    void setProgress(double fraction) override { last = fraction; }
    double last = -1;
  };
  auto progress = std::make_shared<Recorder>();
  const AWGCompilerConfig config = driverConfig(AwgDeviceType::Pinvel);
  AWGCompiler driver(config);
  driver.setProgressCallback(progress);
  driver.compileString("var a;");
  EXPECT_EQ(progress->last, 1.0);
}

}  // namespace
}  // namespace vexor::testing
