// Wave memory planning: the back wavetable and the planner that places the
// loads and fills the placeholders. (Interim: the planner is not there yet.)
#include "codegen/Compiler.h"

namespace vexor {

std::shared_ptr<WavetableIR> Compiler::makeWavetable() const { return nullptr; }

std::pair<AsmList, std::shared_ptr<WavetableIR>> Compiler::runPrefetcher(
    std::shared_ptr<WavetableIR> wavetable, const AsmList& list, std::shared_ptr<AsmCommands>,
    AsmList::Asm, const DeviceConstants&, const AWGCompilerConfig&) {
  return {list, wavetable};
}

}  // namespace vexor
