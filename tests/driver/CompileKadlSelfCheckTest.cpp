// The serialisation self-check, seen from the whole compile: the instruction
// list written as text and read back gives the same image and report as the
// list itself, and the text that the list dump holds reads back into a list
// that writes the same text again.

#include "asm/AsmListReader.h"
#include "device/AWGCompilerConfig.h"
#include "driver/CompileKadl.h"
#include "foundation/TempFolder.h"
#include "ir/AsmList.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

namespace vexor::testing {
namespace {

using test::TempFolder;

// The image and the report of a compile, or the text of its failure (whose
// report is part of it).
std::string outcome(const std::string& program, const std::string& devtype, const std::string& kwargs,
                    const std::function<void(AWGCompilerConfig&)>& adjust) {
  try {
    const auto [image, extra] = compileKadl(program, devtype, "", 0, kwargs, adjust);
    return image + "\n" + extra;
  } catch (const std::exception& e) {
    return std::string("failed: ") + e.what();
  }
}

class CompileKadlSelfCheckTest : public ::testing::Test {
 protected:
  CompileKadlSelfCheckTest() {
    // A wave file whose name holds a "#", which the node JSON of its play
    // carries.
    std::string samples;
    for (int i = 0; i < 32; ++i) samples += i % 2 ? "0.5\n" : "-0.25\n";
    waves.writeFile("a#b.csv", samples);
  }

  TempFolder waves;
  TempFolder dumps;
};

// Programs whose lists hold message texts that are not one name, messages
// of one source line made several times, code after an unconditional jump
// that a node still names, an address immediate 0 beside the zeroing merge,
// and a wave name with "#", next to plays, loops and user functions. The
// self-check carries the source lines over, so even the line map and the
// report's line numbers stay as they are.
TEST_F(CompileKadlSelfCheckTest, ChangesNeitherImageNorReport) {
  const struct {
    const char* what;
    const char* program;
  } programs[] = {
      {"blanks", R"(info("a b");)"},
      {"punctuation", R"(info("a, b: c; d! // e /* f #disableOpt");)"},
      {"quotes and backslashes", R"(info("say \"hi\" \\ back\\slash");)"},
      {"digits only", R"(info("7"); info("-12"); info("0x1F"); info("R3");)"},
      {"empty text", R"(info(""); info("%1%", ""); info("x");)"},
      {"one line's message made four times", R"(cvar i; for (i = 0; i < 4; i++) { info("x"); })"},
      {"error text", R"(info("a b"); error("bad thing 7");)"},
      {"loop that never runs", "var i; for (i = 0; 0; i++) {}"},
      {"loop that never runs, with a body",
       "wave w = gauss(64, 1, 32, 8); var i; for (i = 0; 0; i++) { playWave(w); } playWave(w);"},
      {"address immediate 0", "var a = getUserReg(0); a = a & 0x1000000; setUserReg(1, a);"},
      {"wave file named with #", R"(playWave("a#b");)"},
      {"plays, loops and functions",
       R"(wave w = gauss(64, 1, 32, 8);
          void p(var n) { while (n > 0) { playWave(w); n = n - 1; } info("played %1% times", 1); }
          p(getUserReg(0));
          var s = getUserReg(1);
          if (s) { playWave(w); } else { wait(10); }
          repeat (3) { playWave(w); setTrigger(1); })"},
  };
  const struct {
    const char* devtype;
    const char* keywords;
  } targets[] = {{"KIRUNX", R"("sequencer": "sg")"}, {"BELTA8", R"("samplerate": 2.4e9)"}, {"OSKADV", ""}};
  const std::string dump = dumps.file("list.asm");
  for (const auto& target : targets) {
    const std::string kwargs = std::string(R"({"wavepath": ")") + waves.path().string() +
                               R"(", "waveforms": null)" + (*target.keywords ? ", " : "") +
                               target.keywords + "}";
    for (const auto& p : programs) {
      SCOPED_TRACE(std::string(target.devtype) + ": " + p.what);
      const std::string plain = outcome(p.program, target.devtype, kwargs, {});
      const std::string checked = outcome(p.program, target.devtype, kwargs, [&](AWGCompilerConfig& config) {
        config.serializationCheck = true;
        config.asmListDumpPath = dump;
      });
      EXPECT_EQ(checked, plain);

      // The dump, read back and written again, is the same text.
      const std::string written = TempFolder::read(dump);
      ASSERT_FALSE(written.empty());
      AsmList::Asm::resetUniqueID();
      EXPECT_EQ(deserialize(written).serialize(), written);
      boost::filesystem::remove(dump);
    }
  }
}

}  // namespace
}  // namespace vexor::testing
