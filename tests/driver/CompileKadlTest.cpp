#include "DriverFixture.h"

#include "device/AwgDeviceProps.h"
#include "device/DeviceType.h"
#include "driver/CompileKadl.h"
#include "foundation/CompactJsonWriter.h"
#include "foundation/Exception.h"
#include "foundation/SmallStackThread.h"
#include "foundation/TempFolder.h"
#include "foundation/TextUtils.h"

#include <boost/filesystem/operations.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <boost/regex.hpp>

#include <gsl/narrow>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

namespace fs = boost::filesystem;
using vexor::test::TempFolder;

// HOME for one test, the previous value restored afterwards; every test here
// gets a home of its own so that no default wave folder of the machine is
// read.
class HomeVariable {
 public:
  explicit HomeVariable(const std::string& value) {
    if (const char* old = std::getenv("HOME")) previous_ = old;
    ::setenv("HOME", value.c_str(), 1);
  }
  ~HomeVariable() {
    if (previous_) {
      ::setenv("HOME", previous_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  HomeVariable(const HomeVariable&) = delete;
  HomeVariable& operator=(const HomeVariable&) = delete;

 private:
  std::optional<std::string> previous_;
};

class CompileKadlTest : public ::testing::Test {
 protected:
  TempFolder home;
  HomeVariable homeVariable{home.path().string()};

  fs::path defaultWaveFolder() const { return home / "Vexor/Tessora/WebServer/awg/waves"; }
};

// "<hex code>: text" of the exception a request throws, or "accepted".
std::string outcome(const std::string& devtype, const std::string& kwargs, const std::string& code = "var a;",
                    const std::string& options = "", std::size_t index = 0) {
  try {
    compileKadl(code, devtype, options, index, kwargs);
    return "accepted";
  } catch (const Exception& e) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%#x: ", static_cast<unsigned>(e.code().value()));
    return hex + std::string(e.what());
  }
}

const std::string invalidArgument = "0x801f: ";

TEST_F(CompileKadlTest, KeywordRefusals) {
  struct Row {
    const char* devtype;
    const char* kwargs;
    std::string expected;
  };
  const std::string notObject = invalidArgument + "Sequencer keyword arguments must be a valid JSON object.";
  const std::string sequencer = invalidArgument + "'sequencer' must be one of 'qa', 'sg', or 'auto'.";
  const std::string rateRange = invalidArgument +
      "'samplerate' must be a positive floating point value within the single-precision range.";
  const Row rows[] = {
      {"OSKADV", "[]", notObject},
      {"OSKADV", "null", notObject},
      {"OSKADV", "{\"a\": 1,}", notObject},
      {"OSKADV", "", notObject},
      {"BELTA8", "{\"samplerate\": NaN}", notObject},
      {"BELTA8", "{\"samplerate\": Infinity}", notObject},
      {"BELTA8", "{\"samplerate\": -Infinity}", notObject},
      {"OSKADV", "{\"sequencer\": \"q a\"}", sequencer},
      {"OSKADV", "{\"sequencer\": \"\"}", sequencer},
      {"OSKADV", "{\"sequencer\": null}", sequencer},
      {"OSKADV", "{\"sequencer\": 1}", sequencer},
      {"KIRUNX", "{}", invalidArgument + "Unsupported device or sequencer type (KIRUNX, sequencer: auto)."},
      {"BELTA", "{\"samplerate\": 2.4e9}", invalidArgument + "Unsupported device or sequencer type (BELTA, sequencer: auto)."},
      {"BELTA8", "{}", invalidArgument + "'samplerate' is mandatory for BELTA."},
      {"BELTA8", "{\"samplerate\": 2400000000}", invalidArgument + "'samplerate' must be a floating point value."},
      {"BELTA8", "{\"samplerate\": null}", invalidArgument + "'samplerate' must be a floating point value."},
      {"BELTA8", "{\"samplerate\": 0.0}", rateRange},
      {"BELTA8", "{\"samplerate\": -1.8e9}", rateRange},
      {"BELTA8", "{\"samplerate\": 3.5e38}", rateRange},
      {"OSKATR", "{\"samplerate\": 2.4e9}", invalidArgument + "'samplerate' is relevant for BELTA only."},
      {"OSKADV", "{\"filename\": 5}", invalidArgument + "'filename' must be a valid string."},
      {"OSKADV", "{\"wavepath\": [\"/w\"]}", invalidArgument + "'wavepath' must be a string."},
      {"OSKADV", "{\"waveforms\": 1}", invalidArgument + "'waveforms' must be a string."},
      // The first failing check decides.
      {"OSKADV", "{\"waveforms\": 1, \"sequencer\": \"x\"}", sequencer},
  };
  for (const Row& row : rows) EXPECT_EQ(outcome(row.devtype, row.kwargs), row.expected) << row.kwargs;
}

TEST_F(CompileKadlTest, AcceptedSettings) {
  const std::pair<const char*, const char*> rows[] = {
      {"OSKADV", "{}"},
      {"OSKADV", "{\"sequencer\": \"Qa\", \"other\": [1, 2]}"},  // unknown keys are ignored
      {"OSKADV", "{\"sequencer\": \"SG\"}"},
      {"OSKADV", "{\"sequencer\": \"auto\"}"},
      {"OSKATR", "{\"samplerate\": null}"},
      {"BELTA8", "{\"samplerate\": 2400000000.0}"},
      {"BELTA8", "{\"samplerate\": 3.4e38}"},
      {"belta4", "{\"samplerate\": 2.4e9}"},
      {"KIRUNX", "{\"sequencer\": \"qa\"}"},
      {"kirunx", "{\"sequencer\": \"sg\"}"},
      {"OSKADV", "{\"filename\": \"\", \"wavepath\": \"/no/such/folder\", \"waveforms\": \"\"}"},
  };
  for (const auto& [devtype, kwargs] : rows) EXPECT_EQ(outcome(devtype, kwargs), "accepted") << devtype << kwargs;
}

// The core kind is seen in the largest image of the target; the options text
// is upper-cased before it is read (option ME enlarges the kaltor core's).
TEST_F(CompileKadlTest, TargetDecidesTheLargestImage) {
  const auto maxElfSize = [](const std::string& devtype, const std::string& options, const std::string& kwargs) {
    const auto result = compileKadl("var a;", devtype, options, 0, kwargs);
    return boost::json::parse(result.second).as_object().at("maxelfsize").to_number<std::uint64_t>();
  };
  const auto expected = [](AwgDeviceType kind, const std::string& devtype, const std::string& options) {
    return chooseAwgDeviceProps(DeviceType(devtype, options), kind == AwgDeviceType::MusaroSgNx
                                                                  ? AwgSequencerType::Sg
                                                                  : AwgSequencerType::Qa)
        .maxElfSize;
  };
  EXPECT_EQ(maxElfSize("KIRUNX", "", "{\"sequencer\": \"sg\"}"), expected(AwgDeviceType::MusaroSgNx, "KIRUNX", ""));
  EXPECT_EQ(maxElfSize("KIRUNX", "", "{\"sequencer\": \"qa\"}"), expected(AwgDeviceType::MusaroQa, "KIRUNX", ""));
  const std::uint64_t withoutMe = maxElfSize("BELTA8", "", "{\"samplerate\": 2.4e9}");
  const std::uint64_t withMe = maxElfSize("BELTA8", "pc\nme", "{\"samplerate\": 2.4e9}");
  EXPECT_EQ(withMe, expected(AwgDeviceType::Kaltor, "BELTA8", "PC\nME"));
  EXPECT_NE(withMe, withoutMe);
}

// A clean compilation: the compact result JSON with an empty report, an
// image padded to whole words that carries the source and the image name.
TEST_F(CompileKadlTest, CleanCompilation) {
  for (const std::string name : {"a", "ab", "abc", "abcd", "abcde"}) {
    const auto [image, extra] = compileKadl("var a;", "OSKADV", "", 0, "{\"filename\": \"" + name + "\"}");
    EXPECT_EQ(image.size() % 4, 0u) << name;
    const std::uint64_t maxElfSize = chooseAwgDeviceProps(DeviceType("OSKADV", ""), AwgSequencerType::Auto).maxElfSize;
    EXPECT_EQ(extra, "{\"messages\":\"\",\"maxelfsize\":" + std::to_string(maxElfSize) + "}");
    const auto reader = readImage(image);
    EXPECT_EQ(sectionText(*reader, ".c"), "var a;");
    EXPECT_NE(sectionText(*reader, ".filename").find(name), std::string::npos) << name;
  }
}

TEST_F(CompileKadlTest, ReportOfInformationAndCutCharacters) {
  const auto [image, extra] =
      compileKadl("info(\"%.1s|\", \"\xC3\xA9\");\ninfo(\"plain\");", "BELTA8", "", 0, "{\"samplerate\": 2.4e9}");
  const std::string messages(boost::json::parse(extra).as_object().at("messages").as_string());
  EXPECT_TRUE(isValidUtf8(messages));
  EXPECT_NE(messages.find("\xEF\xBF\xBD|"), std::string::npos) << messages;
  EXPECT_NE(messages.find("plain"), std::string::npos) << messages;
}

TEST_F(CompileKadlTest, FailedCompilationCarriesTheReport) {
  const std::string result = outcome("OSKADV", "{}", "var a;\nvar a;");
  EXPECT_TRUE(boost::regex_match(result, boost::regex("0x8000: Compilation failed: Compiler Error \\(line: 2\\): .+\n")))
      << result;
  // error() with a cut character: the report in the exception is repaired too.
  const std::string cut = outcome("OSKADV", "{}", "error(\"%.1s\", \"\xC3\xA9\");");
  EXPECT_EQ(cut.rfind("0x8000: Compilation failed: ", 0), 0u) << cut;
  EXPECT_TRUE(isValidUtf8(cut));
  EXPECT_NE(cut.find("\xEF\xBF\xBD"), std::string::npos) << cut;
}

// The adjusted overload hands the checked request's configuration over
// before compiling: a lower unroll limit refuses a loop the default admits.
TEST_F(CompileKadlTest, AdjustedConfiguration) {
  const std::string program = "cvar i;\nfor (i = 0; i < 5; i++) { info(\"%d\", i); }";
  EXPECT_NO_THROW(compileKadl(program, "OSKADV", "", 0, "{}"));
  AwgDeviceType seen = AwgDeviceType::None;
  try {
    compileKadl(program, "OSKADV", "", 0, "{}", [&](AWGCompilerConfig& config) {
      seen = config.deviceType;
      config.unrollLimit = 2;
    });
    ADD_FAILURE() << "the loop was admitted";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("too many iterations to unroll"), std::string::npos) << e.what();
  }
  EXPECT_EQ(seen, AwgDeviceType::Pinvel);
}

// A wave file that stops the driver before any message (a FIFO is no file
// to read): the exception's own text follows "Compilation failed: ".
TEST_F(CompileKadlTest, FailureWithoutReportUsesTheExceptionText) {
  const fs::path fifo = home / "x.wave";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(outcome("OSKADV", "{\"wavepath\": \"" + home.path().string() + "\", \"waveforms\": \"x.wave\"}"),
            "0x8000: Compilation failed: waveform '" + fifo.string() + "' does not exist");
}

// Pieces of the list are joined to the wave folder as they are: a leading
// separator stays inside the folder, an empty piece is the folder itself, no
// piece is trimmed. Missing entries are warned about on standard error.
TEST_F(CompileKadlTest, WaveListPieces) {
  const std::string folder = (home / "missing").string();
  CapturedStderr captured;
  compileKadl("var a;", "OSKADV", "", 0, "{\"wavepath\": \"" + folder + "\", \"waveforms\": \"a.csv;;/b.csv; c.csv\"}");
  const std::string warn = "Warning: waveform '";
  EXPECT_EQ(captured.str(), warn + folder + "/a.csv' does not exist\n" + warn + folder + "' does not exist\n" + warn +
                                folder + "/b.csv' does not exist\n" + warn + folder + "/ c.csv' does not exist\n");
}

TEST_F(CompileKadlTest, WholeWaveFolder) {
  const std::string program = "join(\"ramp4\", \"ramp4\");";
  {
    // null without wavepath and without the default folder: nothing loaded,
    // nothing said.
    CapturedStderr captured;
    EXPECT_EQ(outcome("OSKADV", "{\"waveforms\": null}"), "accepted");
    EXPECT_EQ(captured.str(), "");
    EXPECT_EQ(outcome("OSKADV", "{\"waveforms\": null}", program).rfind("0x8000: Compilation failed: ", 0), 0u);
  }
  fs::create_directories(defaultWaveFolder() / "sub");
  TempFolder::write(defaultWaveFolder() / "sub" / "ramp4.csv", "0.0\n0.25\n0.5\n0.75\n");
  EXPECT_EQ(outcome("OSKADV", "{\"waveforms\": null}", program), "accepted");
  EXPECT_EQ(outcome("OSKADV", "{}", program).rfind("0x8000: Compilation failed: ", 0), 0u) << "no waveforms, no files";
  {
    // A wavepath that does not exist is still the folder to look in.
    CapturedStderr captured;
    const std::string folder = (home / "none").string();
    outcome("OSKADV", "{\"wavepath\": \"" + folder + "\", \"waveforms\": null}");
    EXPECT_EQ(captured.str(), "Warning: waveform '" + folder + "' does not exist\n");
  }
}

// A list that names the wave folder thousands of times compiles the image
// of a list that names it once: the folder is read once, and only the list
// of waves the image records grows. The report is that of a list naming it
// twice (the wave is not unique).
TEST_F(CompileKadlTest, FolderNamedThousandsOfTimes) {
  const std::string folder = (home / "w").string();
  fs::create_directories(folder);
  TempFolder::write(home / "w" / "a.csv", "0.5\n0.25\n");
  const auto compile = [&folder](const std::string& waveforms) {
    return compileKadl("playWave(\"a\");", "OSKADV", "", 0,
                       "{\"wavepath\": \"" + folder + "\", \"waveforms\": " + waveforms + "}");
  };
  const auto once = compile("null");
  const auto twice = compile("\";\"");
  const auto many = compile("\"" + std::string(4999, ';') + "\"");
  const auto onceImage = readImage(once.first);
  const auto manyImage = readImage(many.first);
  EXPECT_EQ(manyImage->getCode(), onceImage->getCode());
  EXPECT_EQ(manyImage->getWaveform(), onceImage->getWaveform());
  EXPECT_EQ(sectionText(*manyImage, ".waveforms"), sectionText(*onceImage, ".waveforms"));
  std::string waves;
  for (int i = 0; i < 5000; ++i) waves += (i == 0 ? "\"" : ",\"") + CompactJsonWriter::escape(folder) + "\"";
  EXPECT_EQ(sectionText(*manyImage, ".arguments"), "{\"destination\":\"output\",\"waves\":[" + waves + "]}");
  EXPECT_EQ(many.second, twice.second);
}

// Work the request itself makes counts against the compile's limit: a
// lowered one refuses a long options text, or a long wave list, naming it,
// and the audit reads what was charged.
TEST_F(CompileKadlTest, RequestWorkIsRefusedByALoweredLimit) {
  const std::string missing = (home / "none").string();
  const struct {
    std::string options;
    std::string kwargs;
    const char* cause;
  } rows[] = {
      {std::string(1'000'000, '\n') + "ME", "{}", "reading the options and settings it was given"},
      {"", "{\"wavepath\": \"" + missing + "\", \"waveforms\": \"" + std::string(100'000, ';') + "\"}",
       "reading the wave list and folders it was given"},
  };
  constexpr std::uint64_t limit = 1'000'000'000;  // a millisecond
  for (const auto& row : rows) {
    const auto audit = std::make_shared<AWGCompilerConfig::BudgetAudit>();
    audit->workLimit = limit;
    try {
      compileKadl("var a;", "OSKADV", row.options, 0, row.kwargs, [&](AWGCompilerConfig& config) {
        config.budgetAudit = audit;
      });
      ADD_FAILURE() << "accepted: " << row.cause;
    } catch (const Exception& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind("Compilation failed: compilation stopped: the program would take more than 0.001 s", 0),
                0u) << text;
      EXPECT_NE(text.find(row.cause), std::string::npos) << text;
    }
    EXPECT_GT(audit->workCharged, limit) << row.cause;
  }
}

// The record of the request (its list of waves) is written into the image
// after the compile, and charged to the request too: a limit just above
// what the compile counted refuses it there, in the report.
TEST_F(CompileKadlTest, ImageRecordIsChargedToTheRequest) {
  const fs::path folder = home / "w";
  fs::create_directories(folder);
  TempFolder::write(folder / "a.csv", "0.5\n");
  const std::string kwargs =
      "{\"wavepath\": \"" + folder.string() + "\", \"waveforms\": \"" + std::string(1000, ';') + "\"}";
  const auto audit = std::make_shared<AWGCompilerConfig::BudgetAudit>();
  const auto compile = [&] {
    compileKadl("var a;", "OSKADV", "", 0, kwargs, [&](AWGCompilerConfig& config) { config.budgetAudit = audit; });
  };
  compile();
  audit->workLimit = audit->workCharged + 1'000'000;
  try {
    compile();
    ADD_FAILURE() << "the image was written";
  } catch (const Exception& e) {
    EXPECT_TRUE(boost::regex_match(e.what(), boost::regex("Compilation failed: Compiler Error: compilation stopped: "
                                                          ".* most of it reading the wave list and folders .*\n")))
        << e.what();
  }
}

// The image is the caller's memory, which no heap count sees: it counts
// against the limit before it is written. A wave folder of control
// characters named by each piece of the list is held once a piece, but
// written six bytes a character into each entry of the image's record of
// the request: a limit the compile keeps within refuses that image, naming
// it, and takes the image of a folder of letters.
TEST_F(CompileKadlTest, ImageIsCountedBeforeItIsWritten) {
  const auto kwargs = [&](const std::string& folderName) {
    return "{\"wavepath\": \"" + (home / "none").string() + "/" + folderName + "\", \"waveforms\": \"" +
           std::string(49, ';') + "\"}";
  };
  std::string controls;
  for (int i = 0; i < 100'000; ++i) controls += "\\u0001";
  const auto audit = std::make_shared<AWGCompilerConfig::BudgetAudit>();
  audit->memoryLimit = 20'000'000;
  const auto compile = [&](const std::string& folderName) {
    return compileKadl("playWave(ones(32));", "OSKADV", "", 0, kwargs(folderName),
                       [&](AWGCompilerConfig& config) { config.budgetAudit = audit; });
  };
  EXPECT_GT(compile(std::string(100'000, 'x')).first.size(), 5'000'000u);
  try {
    compile(controls);
    ADD_FAILURE() << "the image was written";
  } catch (const Exception& e) {
    EXPECT_TRUE(boost::regex_match(e.what(), boost::regex("Compilation failed: (.*\n)*Compiler Error: compilation "
                                                          "stopped: the program holds more than 20000000 bytes of "
                                                          "memory while it is compiled, most of them for its image .*\n")))
        << std::string(e.what()).substr(0, 300);
  }
}

// A request whose reading alone would pass the limit is refused before it
// is read, as a compilation fails: a long folder joined to each of many
// pieces of the list would make a list of gigabytes.
TEST_F(CompileKadlTest, RequestTooLongToReadIsRefusedBeforeTheCompile) {
  const std::string folder = (home / std::string(256 * 1024, 'd')).string();
  const std::string result =
      outcome("OSKADV", "{\"wavepath\": \"" + folder + "\", \"waveforms\": \"" + std::string(100'000, ';') + "\"}");
  EXPECT_EQ(result.rfind("0x8000: Compilation failed: compilation stopped: the program would take more than 6.5 s "
                         "of processor time to compile, most of it reading the wave list and folders it was given",
                         0),
            0u)
      << result.substr(0, 300);
}

TEST_F(CompileKadlTest, IndexIsNarrowedToInt32) {
  EXPECT_EQ(outcome("OSKADV", "{}", "var a;", "", 2147483647), "accepted");
  try {
    compileKadl("var a;", "OSKADV", "", 2147483648u, "{}");
    FAIL() << "no exception";
  } catch (const gsl::narrowing_error& e) {
    EXPECT_STREQ(e.what(), "narrowing_error");
  }
}

// Whatever stack the host gives the compiling thread, nesting too deep for it
// ends in a refusal, not in the death of the process: a recursion that never
// ends, a long sum, an expression nested thousands deep. Which bound comes
// first depends on the build's frame sizes; where it is the stack, below the
// depth limit, the refusal says so. A shallow program still compiles there.
TEST_F(CompileKadlTest, DeepNestingIsRefusedOnASmallStack) {
  std::string sum = "var x = 1;\nvar s = x";
  for (int i = 1; i < 1000; ++i) sum += " + x";
  sum += ";";
  const auto negations = [](std::size_t depth) {
    std::string text = "var y = 1;\nvar z = ";
    for (std::size_t i = 0; i < depth; ++i) text += "-(";
    return text + "y" + std::string(depth, ')') + ";";
  };
  const std::string depthLimit = "Recursion depth limit (500) exceeded during program evaluation";
  const std::string stackLimit = "compilation stopped: the stack of the compiling thread is too small for the "
                                 "program's nesting (";
  const std::string programs[] = {"var f(var n) {\n  return f(n + 1);\n}\nf(0);", sum, negations(3000)};
  for (const std::string& program : programs) {
    std::string result;
    test::runOnStack(std::size_t{512} << 10, [&] { result = outcome("OSKADV", "{}", program); });
    EXPECT_EQ(result.rfind("0x8000: Compilation failed: ", 0), 0u) << result;
    EXPECT_TRUE(result.find(depthLimit) != std::string::npos || result.find(stackLimit) != std::string::npos)
        << result;
  }
  std::string result;
  test::runOnStack(std::size_t{192} << 10, [&] { result = outcome("OSKADV", "{}", negations(450)); });
  EXPECT_NE(result.find(stackLimit), std::string::npos) << result;
  test::runOnStack(std::size_t{512} << 10,
                   [&] { result = outcome("OSKADV", "{}", "var x = 1;\nvar s = x + x + x + x + x;"); });
  EXPECT_EQ(result, "accepted");
}

// Without HOME and without a user entry the default folder cannot be found:
// that ends a request, unless a wavepath stands in for it.
TEST_F(CompileKadlTest, WithoutHomeFolderOnlyAWavepathServes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to take an unmapped user id";
  uid_t unmapped = 54321;
  while (::getpwuid(unmapped) != nullptr) ++unmapped;
  EXPECT_EXIT(
      {
        ::unsetenv("HOME");
        if (::setuid(unmapped) != 0) std::_Exit(3);
        if (outcome("OSKADV", "{\"wavepath\": \"/w\"}") != "accepted") std::_Exit(4);
        if (outcome("OSKADV", "{\"wavepath\": 1}").find("Could not identify the user directory.") == std::string::npos) {
          std::_Exit(5);
        }
        std::fputs(outcome("OSKADV", "{}").c_str(), stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "0x8000: Could not identify the user directory\\.");
}

}  // namespace
// A program of waves played in branches, switches and repeats of nested
// unrolled loops, which once ended the process as it reached the memory
// limit (an instruction list left half-updated by the refused block), ends
// with the memory error, here under a lowered limit; the next compile on
// the same thread makes the image a fresh thread makes.
TEST_F(CompileKadlTest, LoopsUnrolledToTheMemoryLimitEndWithTheMemoryError) {
  const std::string program =
      "wave w1 = hann(64, 0.5);\n"
      "wave w7 = sine(48, 1.0, 0, 1);\n"
      "wave w8 = interleave(lfsrGaloisMarker(256, 1, 0xB8, 1), zeros(256));\n"
      "wave w13 = marker(32, 1);\n"
      "wave w14 = cut(marker(128, 1), 0, 63);\n"
      "wave w16 = placeholder(4096);\n"
      "wave w21 = interleave(lfsrGaloisMarker(256, 1, 0xB8, 1), zeros(256));\n"
      "wave w22 = interleave(hann(16, 0.5), zeros(16));\n"
      "wave w24 = placeholder(256);\n"
      "wave w29 = interleave(chirp(2, 1.0, 0.01, 0.05, 0), zeros(2));\n"
      "cvar i; for (i = 0; i < 1000; i++) { if (getUserReg(1)) { } else { } cvar j; for (j = 0; j < 100; j++) { "
      "repeat (3) { if (getUserReg(9)) { if (getUserReg(7)) { playWave(2, w14); playWave(2, w29); } "
      "switch (getUserReg(1)) { default: wait(10); } } else { playWave(1, w24); } } switch (getUserReg(1)) { "
      "case 0: playWave(w21); case 1: playWave(w1); default: wait(10); } if (getUserReg(4)) { if (getUserReg(1)) { "
      "switch (getUserReg(1)) { case 0: playWave(w7, w16); case 1: playWave(2, w22); default: wait(10); } } "
      "else { playWave(w22); } } else { playWave(w13); } playWave(w8 * (j / 100.0)); } }\n";
  const std::string valid = "wave w = hann(64, 0.5);\nrepeat (3) { if (getUserReg(1)) { playWave(1, w); } }\n";
  const struct {
    const char* devtype;
    const char* kwargs;
  } targets[] = {{"KIRURB4", "{}"}, {"KIRURB8", "{}"}, {"BELTA8", "{\"samplerate\": 2.0e9}"}};
  for (const auto& target : targets) {
    SCOPED_TRACE(target.devtype);
    std::string fresh;
    test::runOnStack(std::size_t{8} << 20, [&] { fresh = compileKadl(valid, target.devtype, "", 0, target.kwargs).first; });
    std::string afterwards;
    test::runOnStack(std::size_t{8} << 20, [&] {
      // The block refused is another at each limit.
      for (std::uint64_t megabytes = 4; megabytes <= 8; ++megabytes) {
        const auto audit = std::make_shared<AWGCompilerConfig::BudgetAudit>();
        audit->memoryLimit = megabytes << 20;
        try {
          compileKadl(program, target.devtype, "", 0, target.kwargs,
                      [&](AWGCompilerConfig& config) { config.budgetAudit = audit; });
          ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
          const std::string refusal =
              "compilation stopped: the program holds more than " + std::to_string(megabytes << 20) + " bytes";
          EXPECT_NE(std::string(e.what()).find(refusal), std::string::npos) << e.what();
        }
      }
      afterwards = compileKadl(valid, target.devtype, "", 0, target.kwargs).first;
    });
    EXPECT_EQ(afterwards, fresh);
  }
}

}  // namespace vexor::testing
