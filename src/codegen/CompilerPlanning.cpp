// Wave memory planning: the back wavetable is built from the front one, the
// planner collects the plays and the waves the core uses, the wavetable sizes
// and places those waves, and the planner places the loads and fills the
// placeholders.
#include "codegen/Compiler.h"

#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/CompilerException.h"
#include "foundation/Exception.h"
#include "foundation/WorkMeter.h"
#include "ir/Node.h"
#include "ir/WaveSlots.h"
#include "planner/Prefetch.h"
#include "waveforms/WavetableException.h"
#include "waveforms/WavetableFront.h"
#include "waveforms/WavetableIR.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

namespace vexor {

// A play recorded before assignWaveIndex renamed its wave holds the wave's
// former name, which only the front wavetable still resolves: the back
// wavetable and the planner know each wave by its current name alone.
void Compiler::followRenamedWaves(const std::shared_ptr<Node>& root) const {
  Node::walkUnchangedPreOrder(root, [this](const std::shared_ptr<Node>& node) {
    WaveSlots& slots = node->wavesPerDev;
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      const std::optional<std::string>& name = slots[slot];
      if (!name) continue;
      const auto wave = wavetableFront->getWaveformByName(name);
      if (wave && wave->name != *name) slots.set(slot, wave->name);
    }
  });
}

// The back wavetable over the front one's waves; the front is left as it is.
std::shared_ptr<WavetableIR> Compiler::makeWavetable() const {
  return std::make_shared<WavetableIR>(*wavetableFront, deviceConstants, config.memoryOffset,
                                       static_cast<std::uint64_t>(config.waveCacheSize),
                                       config.waveCacheDir, cancelCallback);
}

std::pair<AsmList, std::shared_ptr<WavetableIR>> Compiler::runPrefetcher(
    std::shared_ptr<WavetableIR> wavetable, AsmList list,
    std::shared_ptr<AsmCommands> commands, AsmList::Asm loadPlaceholder,
    const DeviceConstants& constants, const AWGCompilerConfig& configuration) {
  if (configuration.wavetableDumpPath) {
    writeFile(*configuration.wavetableDumpPath, boost::json::serialize(wavetable->toJson()));
  }
  if (configuration.serializationCheck) {
    wavetable = WavetableIR::fromJson(wavetable->toJson(), constants, configuration.memoryOffset,
                                      static_cast<std::uint64_t>(configuration.waveCacheSize),
                                      configuration.waveCacheDir, cancelCallback);
  }
  Prefetch planner(configuration, constants, std::move(commands), loadPlaceholder.node, wavetable,
                   [this](const std::string& text) { warningMessage(text, -1); }, cancelCallback);
  recordPlannerError([&] { planner.preparePlays(); });
  placeUsedWaves(planner, *wavetable, configuration, constants);
  recordPlannerError([&] { planner.placeLoads(); });
  if (configuration.debugPrintFlags & debugPrint::flowTree) {
    std::cout << "Generated Tree:\n" << std::string(47, '-') << '\n';
    planner.print(std::cout, nullptr, 0);
  }
  AsmList filled;
  try {
    filled = planner.fillInPlaceholders(std::move(list));
  } catch (const VXAWGCompilerException& e) {
    // A placeholder the planner cannot find is a fault of the compiler, not
    // of the program: it ends the compilation with the planner's text.
    throw CompilerException(e.what());
  }
  // The budget looks at what is held whenever work is charged: the memory
  // the planning took is counted now, as it is, where only its estimate
  // was before it ran.
  recordPlannerError([] { WorkMeter::charge(WorkMeter::Work::planning, 0); });
  usedChannels = planner.getUsedChannels();
  fourChannelMode = planner.getUsedFourChannelMode();
  return {std::move(filled), wavetable};
}

// A planning step that fails is reported, and planning goes on: the
// compilation fails at the end of the pipeline with every message recorded.
// The budget's refusal of the planning's work is reported too, for no line
// (it is the whole program's), and ends the compilation at once.
void Compiler::recordPlannerError(const std::function<void()>& step) {
  try {
    step();
  } catch (const VXAWGCompilerException& e) {
    errorMessage(e.what(), currentLine);
  } catch (const CompilerException& e) {
    errorMessage(e.what(), 0);
    throw;
  }
}

// The waves the core plays get their indices, sizes and places in wave
// memory; a wavetable failure ends the compilation.
void Compiler::placeUsedWaves(Prefetch& planner, WavetableIR& wavetable,
                              const AWGCompilerConfig& configuration,
                              const DeviceConstants& constants) {
  try {
    wavetable.setUsedWaveforms(
        planner.getUsedWavesForDevice(static_cast<std::uint64_t>(configuration.deviceNumber)));
    wavetable.assignWaveIndexImplicit();
    wavetable.alignWaveformSizes();
    if (configuration.fifoMode) {
      wavetable.assignWaveformAllocationSizes();
      planner.determineFixedWaves();
    }
    wavetable.updateWaveforms(configuration.fifoMode && configuration.fifoAllocation,
                              constants.mappedWaveforms);
  } catch (const WavetableException& e) {
    errorMessage(e.what(), currentLine);
    throw CompilerException("Error updating waveforms");
  }
}

}  // namespace vexor
