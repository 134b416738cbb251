// The driver's own share of a request: a whole driver cycle on a small
// program (users recompile inside measurement loops), and reading raw wave
// files, whose size users choose.
#include "device/AWGCompilerConfig.h"
#include "driver/AWGCompiler.h"
#include "driver/AWGCompilerImpl.h"
#include "waveforms/Signal.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

vexor::AWGCompilerConfig musaroSgConfig() {
  vexor::AWGCompilerConfig config;
  config.deviceType = vexor::AwgDeviceType::MusaroSg;
  config.sampleFormat = vexor::SampleFormat::Kaltor;
  config.fifoAllocation = true;
  return config;
}

// Constructing the driver, compiling, writing the image and the report.
void BM_DriverCycle(benchmark::State& state) {
  const vexor::AWGCompilerConfig config = musaroSgConfig();
  std::string code;
  for (int i = 0; i < state.range(0); ++i) code += "var a" + std::to_string(i) + ";\n";
  for (auto _ : state) {
    vexor::AWGCompiler driver(config);
    driver.compileString(code);
    std::ostringstream image;
    driver.writeToStream(image, "output");
    benchmark::DoNotOptimize(image.str().size() + driver.getCompileReport().size());
  }
}
BENCHMARK(BM_DriverCycle)->Arg(1)->Arg(1000);

// A raw wave file of N samples read into a signal.
void BM_ReadRawWave(benchmark::State& state) {
  const std::string path = "/tmp/kadl-bench-raw-" + std::to_string(::getpid()) + ".wave";
  {
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      const auto word = static_cast<std::uint16_t>(i * 37);
      out.put(static_cast<char>(word & 0xFF)).put(static_cast<char>(word >> 8));
    }
  }
  for (auto _ : state) {
    vexor::Signal signal = vexor::AWGCompilerImpl::readRawWave(path);
    benchmark::DoNotOptimize(signal.samples.data());
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadRawWave)->Arg(1 << 10)->Arg(1 << 20);

}  // namespace
