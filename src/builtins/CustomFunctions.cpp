#include "builtins/CustomFunctions.h"

#include "eval/AsmCommands.h"
#include "eval/Resources.h"
#include "waveforms/WavetableFront.h"

namespace vexor {

CustomFunctions::CustomFunctions(const AWGCompilerConfig& config,
                                 const DeviceConstants& deviceConstants,
                                 std::shared_ptr<WavetableFront> wavetableFront,
                                 std::shared_ptr<WaveformGenerator> waveformGenerator,
                                 std::shared_ptr<AsmCommands> asmCommands,
                                 WarningCallback warningCallback)
    : config(config),
      deviceConstants(deviceConstants),
      wavetableFront(std::move(wavetableFront)),
      waveformGenerator(std::move(waveformGenerator)),
      asmCommands(std::move(asmCommands)),
      warningCallback(std::move(warningCallback)) {}

CustomFunctions::~CustomFunctions() = default;

}  // namespace vexor
