// Code generator speed where a program grows: long statement lists, and
// many messages of which most repeat (an `info` in an unrolled loop).
#include "codegen/Compiler.h"
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/CompilerException.h"
#include "waveforms/WavetableFront.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace vexor;

struct Setup {
  Setup() : constants(getDeviceConstants(AwgDeviceType::MusaroSg)) {
    config.deviceType = AwgDeviceType::MusaroSg;
    wavetable = std::make_shared<WavetableFront>(constants, 0, 0, boost::filesystem::path());
    compiler = std::make_unique<Compiler>(config, constants, wavetable);
  }
  AWGCompilerConfig config;
  DeviceConstants constants;
  std::shared_ptr<WavetableFront> wavetable;
  std::unique_ptr<Compiler> compiler;
};

// N statements in one list, each reported at its own line.
void BM_CompileStatementList(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += "continue;\n";
  for (auto _ : state) {
    Setup setup;
    try {
      setup.compiler->compile(text);
    } catch (const CompilerException&) {
    }
    benchmark::DoNotOptimize(setup.compiler->getCompileMessages().size());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CompileStatementList)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

// N messages over 100 distinct texts at one line: all but 100 are dropped.
void BM_RepeatedMessages(benchmark::State& state) {
  for (auto _ : state) {
    Setup setup;
    for (int64_t i = 0; i < state.range(0); ++i) {
      setup.compiler->infoMessage("value " + std::to_string(i % 100), 7);
    }
    benchmark::DoNotOptimize(setup.compiler->getCompileMessages().size());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RepeatedMessages)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity();

}  // namespace
