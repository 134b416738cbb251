#include "CompilerFixture.h"

#include "eval/AsmCommands.h"
#include "frontend/Value.h"
#include "ir/Node.h"
#include "wavegen/WaveformGenerator.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableIR.h"

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

// A program made directly: the root load placeholder followed by a play of
// a generated wave, as the planner receives it from the pipeline.
struct PlannedProgram {
  explicit PlannedProgram(CompilerSetup& setup, int samples = 8192)
      : commands(std::make_shared<AsmCommands>(setup.config, setup.wavetable, nullptr)),
        generator(setup.wavetable, [](const std::string&) {}) {
    auto wave = generator.call("ones", {Value(samples)});
    load = commands->asmLoadPlaceholder();
    AsmList::Asm play = commands->asmPlay({wave}, 0, false, false, false, -1, 0, false,
                                          AsmRegister(), 0, AsmRegister(), 0);
    load.node->next = play.node;
    play.node->parent = load.node;
    list = AsmList{load, play};
  }

  std::shared_ptr<AsmCommands> commands;
  WaveformGenerator generator;
  AsmList::Asm load{0};
  AsmList list;
};

// A wave placed past the end of the 32-bit address space is a wavetable
// failure: reported, and the compilation ends.
TEST(CompilerPlanningTest, AWavetableFailureEndsTheCompilation) {
  AWGCompilerConfig config = moduleConfig(AwgDeviceType::MusaroSg);
  config.memoryOffset = 0xFFFFF000;
  CompilerSetup setup(config);
  PlannedProgram program(setup);
  auto wavetable = std::make_shared<WavetableIR>(*setup.wavetable, setup.constants,
                                                 config.memoryOffset, 0, "",
                                                 std::weak_ptr<CancelCallback>());
  setup.compiler->setLineNr(7);
  try {
    setup.compiler->runPrefetcher(wavetable, program.list, program.commands, program.load,
                                  setup.constants, config);
    ADD_FAILURE() << "no exception";
  } catch (const CompilerException& e) {
    EXPECT_STREQ(e.what(), "Error updating waveforms");
  }
  EXPECT_TRUE(setup.compiler->hasError());
  EXPECT_EQ(messageTexts(*setup.compiler),
            (std::vector<std::string>{"0 7 Waveform allocation error: Out of memory"}));
}

// The same program within the address space is planned: its wave is used
// and placed.
TEST(CompilerPlanningTest, UsedWavesArePlaced) {
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  PlannedProgram program(setup);
  auto wavetable = std::make_shared<WavetableIR>(*setup.wavetable, setup.constants,
                                                 setup.config.memoryOffset, 0, "",
                                                 std::weak_ptr<CancelCallback>());
  auto planned = setup.compiler->runPrefetcher(wavetable, program.list, program.commands,
                                               program.load, setup.constants, setup.config);
  EXPECT_FALSE(setup.compiler->hasError());
  int used = 0;
  planned.second->forEachUsedWaveform([&](const WavetableIR::WavePtr&) { ++used; },
                                      WaveOrder::Table);
  EXPECT_EQ(used, 1);
}

// A load the planner cannot place is reported and planning goes on; the
// pipeline then ends the compilation with its own text.
TEST(CompilerPlanningTest, APlacementFailureIsRecorded) {
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  PlannedProgram program(setup, 400000);  // 800000 bytes: beyond the wave memory
  auto wavetable = std::make_shared<WavetableIR>(*setup.wavetable, setup.constants,
                                                 setup.config.memoryOffset, 0, "",
                                                 std::weak_ptr<CancelCallback>());
  setup.compiler->setLineNr(3);
  try {
    setup.compiler->runPrefetcher(wavetable, program.list, program.commands, program.load,
                                  setup.constants, setup.config);
  } catch (const std::exception&) {
  }
  EXPECT_TRUE(setup.compiler->hasError());
  EXPECT_EQ(messageTexts(*setup.compiler),
            (std::vector<std::string>{"0 3 waveforms are not fitting into wave memory"}));
}

// A node whose placeholder is not in the list is the compiler's own fault:
// the compilation ends with the planner's text and no program message.
TEST(CompilerPlanningTest, AMissingPlaceholderEndsTheCompilation) {
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  PlannedProgram program(setup);
  auto wavetable = std::make_shared<WavetableIR>(*setup.wavetable, setup.constants,
                                                 setup.config.memoryOffset, 0, "",
                                                 std::weak_ptr<CancelCallback>());
  const AsmList onlyTheLoad{program.load};
  EXPECT_THROW(setup.compiler->runPrefetcher(wavetable, onlyTheLoad, program.commands,
                                             program.load, setup.constants, setup.config),
               CompilerException);
  EXPECT_TRUE(setup.compiler->getCompileMessages().empty());
}

}  // namespace
}  // namespace vexor::testing
