// Wave memory planning: the back wavetable and the planner that places the
// loads and fills the placeholders. (Interim: the planner is not there yet.)
#include "codegen/Compiler.h"

#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "waveforms/WavetableFront.h"
#include "waveforms/WavetableIR.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace vexor {

// The back wavetable over the front one's waves; the front is left as it is.
std::shared_ptr<WavetableIR> Compiler::makeWavetable() const {
  return std::make_shared<WavetableIR>(*wavetableFront, deviceConstants, config.memoryOffset,
                                       static_cast<std::uint64_t>(config.waveCacheSize),
                                       config.waveCacheDir, cancelCallback);
}

std::pair<AsmList, std::shared_ptr<WavetableIR>> Compiler::runPrefetcher(
    std::shared_ptr<WavetableIR> wavetable, const AsmList& list, std::shared_ptr<AsmCommands>,
    AsmList::Asm, const DeviceConstants& constants, const AWGCompilerConfig& configuration) {
  if (configuration.wavetableDumpPath) {
    writeFile(*configuration.wavetableDumpPath, boost::json::serialize(wavetable->toJson()));
  }
  if (configuration.serializationCheck) {
    wavetable = WavetableIR::fromJson(wavetable->toJson(), constants, configuration.memoryOffset,
                                      static_cast<std::uint64_t>(configuration.waveCacheSize),
                                      configuration.waveCacheDir, cancelCallback);
  }
  return {list, wavetable};
}

}  // namespace vexor
