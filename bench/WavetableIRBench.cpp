// Speed of FIFO wave placement (the kaltor core) for the largest table a
// program may have: 16,000 used waves. Every wave walks the allocated blocks
// for a gap, so the walk grows with the square of the wave count; the line
// claims inside one gap are bounded by the number of lines of the wave
// memory.
//   mixed:     small waves that pack into claimed lines and waves of up to
//              eight lines, 2% of them resident;
//   isolated:  all lines but one claimed early, the single free line cut
//              off by claimed ones, so no later wave can claim lines and
//              each one falls back to the reloading search.
#include "device/DeviceConstants.h"
#include "waveforms/Signal.h"
#include "waveforms/WavetableIR.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using vexor::WavetableIR;

constexpr int waveCount = 16000;
constexpr uint32_t startAddress = 0x80000000;

const vexor::DeviceConstants& kaltor() {
  static const auto constants = vexor::getDeviceConstants(vexor::AwgDeviceType::Kaltor);
  return constants;
}

struct Wave {
  uint32_t bytes;
  bool fixed;
};

std::vector<Wave> mixedWaves() {
  std::vector<Wave> waves;
  uint32_t state = 12345;
  for (int i = 0; i < waveCount; ++i) {
    state = state * 1664525u + 1013904223u;  // a fixed pseudo-random stream
    uint32_t pick = state >> 8;
    uint32_t bytes = pick % 10 < 7 ? 64 * (1 + pick % 63) : 4096 * (1 + pick % 8);
    waves.push_back({bytes, pick % 50 == 0});
  }
  return waves;
}

std::vector<Wave> isolatedLineWaves() {
  std::vector<Wave> waves{{4096, true}};
  for (int i = 1; i < waveCount; ++i) waves.push_back({8192, false});
  return waves;
}

// The waves as a back table's manager, with their allocation sizes set.
WavetableIR::Manager managerOf(const std::vector<Wave>& waves) {
  WavetableIR::Manager manager;
  vexor::Signal empty;
  for (std::size_t i = 0; i < waves.size(); ++i) {
    auto wave = manager.newWaveform("w" + std::to_string(i), empty, "gen", kaltor());
    wave->load = true;
    wave->allocationSize = waves[i].bytes;
    wave->fixedAllocation = waves[i].fixed;
  }
  return manager;
}

void placeFifo(benchmark::State& state, const std::vector<Wave>& waves) {
  const auto manager = managerOf(waves);
  std::vector<WavetableIR::WavePtr> used(manager.waveforms.begin(), manager.waveforms.end());
  for (auto _ : state) {
    state.PauseTiming();
    WavetableIR table(manager, kaltor(), startAddress, 0, "", {});
    table.setUsedWaveforms(used);
    state.ResumeTiming();
    table.allocateWaveformsForFifo();
    benchmark::DoNotOptimize(table.getNextSegmentAddress());
  }
}

void BM_FifoMixed(benchmark::State& state) {
  placeFifo(state, mixedWaves());
}
BENCHMARK(BM_FifoMixed)->Unit(benchmark::kMillisecond);

void BM_FifoIsolatedLine(benchmark::State& state) {
  placeFifo(state, isolatedLineWaves());
}
BENCHMARK(BM_FifoIsolatedLine)->Unit(benchmark::kMillisecond);

}  // namespace
