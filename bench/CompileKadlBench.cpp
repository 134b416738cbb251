// A whole request, program text to image, through the native compile entry,
// on generated programs of 1,000 to 50,000 statements of the shapes users
// write, as far as the language compiles them: variable declarations,
// messages with formatted values, compile-time math and waveform calls. Two stages
// beside it show where the time goes: parsing alone, and the driver's
// compilation without the request's checks and the image.
#include "device/AWGCompilerConfig.h"
#include "device/AwgDeviceProps.h"
#include "device/DeviceType.h"
#include "driver/AWGCompiler.h"
#include "driver/CompileKadl.h"
#include "frontend/Expression.h"
#include "frontend/KadlParser.h"
#include "frontend/KadlParserContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

std::string program(int statements) {
  std::string text;
  text.reserve(static_cast<std::size_t>(statements) * 32);
  for (int i = 0; i < statements; i += 5) {
    const std::string n = std::to_string(i);
    text += "var v" + n + ";\n";
    text += "info(\"value %d\", " + n + ");\n";
    // One wave in twenty statements: generating samples dominates otherwise.
    text += i % 20 == 0 ? "sine(64, 1.0, 0, 2);\n" : "sqrt(" + n + ");\n";
    text += "var u" + n + ";\n";
    text += "info(\"%f\", sqrt(" + n + ".5));\n";
  }
  return text;
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond); }

void BM_CompileKadl(benchmark::State& state) {
  const std::string text = program(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto result = vexor::compileKadl(text, "KIRURB8", "", 0, "{}");
    benchmark::DoNotOptimize(result.first.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompileKadl)->Apply(sizes);

// The driver's compilation alone: code generation, optimising, encoding.
void BM_DriverCompile(benchmark::State& state) {
  const std::string text = program(static_cast<int>(state.range(0)));
  vexor::AWGCompilerConfig config;
  const vexor::AwgDeviceProps props =
      vexor::chooseAwgDeviceProps(vexor::DeviceType("KIRURB8", ""), vexor::AwgSequencerType::Auto);
  config.deviceType = props.awgDeviceType;
  config.sampleFormat = props.sampleFormat;
  config.memoryOffset = props.memoryOffset;
  config.fifoAllocation = props.waveCache;
  for (auto _ : state) {
    vexor::AWGCompiler driver(config);
    driver.compileString(text);
    benchmark::DoNotOptimize(driver.getCompileReport().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DriverCompile)->Apply(sizes);

void BM_ParseOnly(benchmark::State& state) {
  const std::string text = program(static_cast<int>(state.range(0)));
  vexor::KadlParserContext context;
  for (auto _ : state) {
    context.reset();
    std::shared_ptr<vexor::Expression> root;
    if (vexor::parseKadl(context, text, root) != 0) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseOnly)->Apply(sizes);

}  // namespace
