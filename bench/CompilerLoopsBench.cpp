// Loop speed: a long unrolled loop whose every iteration adds program-flow
// nodes to the joined chain, and how long a hostile program runs before the
// evaluation budget refuses it.
#include "codegen/Compiler.h"
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/CompilerException.h"
#include "eval/EvalResults.h"
#include "eval/GlobalResources.h"
#include "eval/StaticResources.h"
#include "waveforms/WavetableFront.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace vexor;

struct Setup {
  explicit Setup(int32_t unrollLimit) : constants(getDeviceConstants(AwgDeviceType::MusaroSg)) {
    config.deviceType = AwgDeviceType::MusaroSg;
    config.unrollLimit = unrollLimit;
    wavetable = std::make_shared<WavetableFront>(constants, 0, 0, boost::filesystem::path());
    compiler = std::make_unique<Compiler>(config, constants, wavetable);
  }
  AWGCompilerConfig config;
  DeviceConstants constants;
  std::shared_ptr<WavetableFront> wavetable;
  std::unique_ptr<Compiler> compiler;
};

// A cvar loop that never ends, run to the unroll limit N: N + 2 bodies, each
// a run-time loop whose node joins the chain.
void BM_UnrolledLoopOfLoopNodes(benchmark::State& state) {
  const auto iterations = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    Setup setup(iterations);
    auto statics = std::make_shared<StaticResources>([](const std::string&) {});
    statics->init(setup.config, setup.constants);
    auto global = std::make_shared<GlobalResources>(statics);
    global->addCvar("c", 1.0, VarSubType::eNONE);
    global->addVar("v", VarSubType::eNONE);
    global->updateVar("v");
    auto result = setup.compiler->evaluate(setup.compiler->parse("while (c) { repeat (v) {} }"), global);
    benchmark::DoNotOptimize(result->asmList.size());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnrolledLoopOfLoopNodes)
    ->RangeMultiplier(4)
    ->Range(1 << 11, 1 << 17)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Nested unrolled repeats under the module's unroll limit: the time until
// the budget refuses the program.
void BM_BudgetRefusesNestedRepeats(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 8; ++i) text += "repeat (100000) { ";
  text += std::string(8, '}');
  for (auto _ : state) {
    Setup setup(AWGCompilerConfig().unrollLimit);
    try {
      setup.compiler->compile(text);
    } catch (const CompilerException&) {
    }
    benchmark::DoNotOptimize(setup.compiler->getCompileMessages().size());
  }
}
BENCHMARK(BM_BudgetRefusesNestedRepeats)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
