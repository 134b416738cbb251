// Speed of the waveform functions: finding an earlier identical wave in a
// table of 10,000 generated waves (the index against comparing with every
// wave), making 10,000 distinct waves as a measurement loop does, and the
// generators and wave operations themselves at 10^6 samples.
#include "device/DeviceConstants.h"
#include "wavegen/WaveformGenerator.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableFront.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using vexor::Value;
using Args = std::vector<Value>;

// Times how fast waves are found, generated and combined on a Kaltor device. The device constants
// are built once, as a function-local static, and every table shares them. Sweep fills a
// WavetableFront through a WaveformGenerator's call() with sine calls that differ only in
// amplitude; the two lookup benchmarks then query that table with the same arguments. runGenerator
// and runOperation take a generator member pointer and call it directly, and every generator gets
// a callback that discards its messages. Operands registers its input waves by name once;
// runOperation turns those names into arguments through a lambda.
const vexor::DeviceConstants& constants() {
  static const auto c = vexor::getDeviceConstants(vexor::AwgDeviceType::Kaltor);
  return c;
}

// The i-th call of an amplitude sweep: sine(16, A_i, 0, 1), A_i in (-1, 1).
Args sweepCall(int i, int count) {
  // Amplitudes are the midpoints of count equal slices of (-1, 1), so no two calls match and none
  // reaches ±1. With count 4, i = 0 gives -0.75 and i = 3 gives 0.75.
  return {Value(16), Value(-1.0 + (2.0 * i + 1.0) / count), Value(0.0), Value(1.0)};
}

struct Sweep {
  explicit Sweep(int count) {
    for (int i = 0; i < count; ++i) generator.call("sine", sweepCall(i, count));
  }
  std::shared_ptr<vexor::WavetableFront> table =
      std::make_shared<vexor::WavetableFront>(constants(), 0, 0, "");
  // Declared after table, so the shared pointer it receives is already constructed; swapping the
  // two members would hand it an empty pointer.
  vexor::WaveformGenerator generator{table, [](const std::string&) {}};
};

constexpr int kWaves = 10000;

void BM_ReuseLookupIndexed(benchmark::State& state) {
  Sweep sweep(kWaves);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sweep.table->getWaveformByFunDescr("sine", sweepCall(i, kWaves)));
    // 7919 shares no factor with 10000, so i visits every index before it repeats, in scattered
    // order: 0, 7919, 5838, and so on.
    i = (i + 7919) % kWaves;
  }
}
BENCHMARK(BM_ReuseLookupIndexed);

void BM_ReuseLookupScan(benchmark::State& state) {
  Sweep sweep(kWaves);
  int i = 0;
  for (auto _ : state) {
    // The same queries compared against every stored wave, as the baseline for the indexed lookup.
    benchmark::DoNotOptimize(
        sweep.table->getManager().scanForFront("sine", sweepCall(i, kWaves)));
    i = (i + 7919) % kWaves;
  }
}
BENCHMARK(BM_ReuseLookupScan);

// Every call first asks for an earlier identical wave, then generates.
void BM_DistinctCalls(benchmark::State& state) {
  for (auto _ : state) {
    // Built inside the timed loop, so each iteration times the whole sweep: count calls, each
    // asking for an earlier wave before it generates. The table is also destroyed inside the timed
    // loop.
    Sweep sweep(static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(sweep.table.get());
  }
  // Gives Complexity() the sweep length, so it can fit how the time grows with the number of
  // waves.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DistinctCalls)->RangeMultiplier(4)->Range(625, kWaves)->Complexity()
    ->Unit(benchmark::kMillisecond);

constexpr int kSamples = 1000000;

template <class Member>
void runGenerator(benchmark::State& state, Member member, const Args& args) {
  auto table = std::make_shared<vexor::WavetableFront>(constants(), 0, 0, "");
  // A fresh table per benchmark. The member is called directly rather than through call(), so only
  // the generation is timed.
  vexor::WaveformGenerator generator{table, [](const std::string&) {}};
  for (auto _ : state) {
    auto signal = (generator.*member)(args);
    benchmark::DoNotOptimize(signal.samples.data());
  }
  // Reports throughput per sample; each iteration makes kSamples samples.
  state.SetItemsProcessed(state.iterations() * kSamples);
}

using G = vexor::WaveformGenerator;
BENCHMARK_CAPTURE(runGenerator, sine, &G::sin, Args{Value(kSamples), Value(0.3), Value(1000.5)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runGenerator, triangle, &G::triangle,
                  Args{Value(kSamples), Value(0.3), Value(1000.5)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runGenerator, ramp, &G::ramp, Args{Value(kSamples), Value(-1.0), Value(1.0)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runGenerator, blackman, &G::blackman, Args{Value(kSamples), Value(0.16)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runGenerator, ones, &G::ones, Args{Value(kSamples)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runGenerator, sinc, &G::sinc, Args{Value(kSamples), Value(kSamples / 2), Value(50.0)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runGenerator, gauss, &G::gauss,
                  Args{Value(kSamples), Value(kSamples / 2.0), Value(kSamples / 8.0)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runGenerator, drag, &G::drag,
                  Args{Value(kSamples), Value(kSamples / 2.0), Value(kSamples / 8.0)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runGenerator, rrc, &G::rrc,
                  Args{Value(kSamples), Value(1.0), Value(kSamples / 2.0), Value(0.25), Value(1e-3)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runGenerator, chirp, &G::chirp, Args{Value(kSamples), Value(1e-4), Value(0.1)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runGenerator, rand, &G::rand, Args{Value(kSamples), Value(0.0), Value(0.2)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runGenerator, randomGauss, &G::randomGauss,
                  Args{Value(kSamples), Value(0.0), Value(0.2)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runGenerator, randomUniform, &G::randomUniform, Args{Value(kSamples)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runGenerator, marker, &G::marker, Args{Value(kSamples), Value(1)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runGenerator, lfsrGaloisMarker, &G::lfsrGaloisMarker,
                  Args{Value(kSamples), Value(1), Value(0xB8), Value(1)})
    ->Unit(benchmark::kMillisecond);

// The whole call: generate, check every sample is finite, register.
void BM_CallSine(benchmark::State& state) {
  auto table = std::make_shared<vexor::WavetableFront>(constants(), 0, 0, "");
  vexor::WaveformGenerator generator{table, [](const std::string&) {}};
  int i = 0;
  for (auto _ : state) {
    // A new phase each time, so nothing is reused.
    auto wave = generator.call("sine", {Value(kSamples), Value(1e-3 * ++i), Value(1000.5)});
    benchmark::DoNotOptimize(wave.get());
    // The wave stays registered in the table; emptying its signal releases its 10^6 samples each
    // iteration instead of letting them pile up.
    wave->signal = vexor::Signal();  // keep memory flat
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_CallSine)->Unit(benchmark::kMillisecond);

// The wave operations at 10^6 samples, on inputs registered once.
struct Operands {
  Operands() {
    // a and b are half length, so join and interleave each produce kSamples samples in all. x and
    // y are full length for add and multiply.
    a = generator.call("sine", {Value(kSamples / 2), Value(0.5), Value(0.0), Value(1000.5)})->name;
    b = generator.call("ramp", {Value(kSamples / 2), Value(-0.5), Value(0.5)})->name;
    x = generator.call("sine", {Value(kSamples), Value(0.5), Value(0.0), Value(1000.5)})->name;
    y = generator.call("cosine", {Value(kSamples), Value(0.5), Value(0.0), Value(1000.5)})->name;
    taps = generator.call("hann", {Value(16), Value(0.125)})->name;
    feedback = generator.call("ramp", {Value(3), Value(1.0), Value(0.1)})->name;
  }
  std::shared_ptr<vexor::WavetableFront> table =
      std::make_shared<vexor::WavetableFront>(constants(), 0, 0, "");
  vexor::WaveformGenerator generator{table, [](const std::string&) {}};
  std::string a, b, x, y, taps, feedback;
};

template <class Arguments>
void runOperation(benchmark::State& state, vexor::Signal (G::*member)(const Args&),
                  Arguments arguments) {
  // Built before the timed loop, so registering the inputs is not timed; only the operation itself
  // is.
  Operands operands;
  // Turns the names Operands stored into the argument list once, outside the timing.
  Args args = arguments(operands);
  for (auto _ : state) {
    auto signal = (operands.generator.*member)(args);
    benchmark::DoNotOptimize(signal.samples.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}

// Each lambda picks which registered waves, by name, the operation receives.
BENCHMARK_CAPTURE(runOperation, join, &G::join,
                  [](const Operands& o) { return Args{o.a, o.b}; })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runOperation, joinInterpolated, &G::join,
                  [](const Operands& o) { return Args{o.a, o.b, 1000}; })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runOperation, add, &G::add,
                  [](const Operands& o) { return Args{o.x, o.y}; })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runOperation, multiply, &G::multiply,
                  [](const Operands& o) { return Args{o.x, o.y}; })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runOperation, interleave, &G::interleave,
                  [](const Operands& o) { return Args{o.a, o.b}; })
    ->Unit(benchmark::kMillisecond);
// A 16-tap FIR with 2 feedback coefficients: 18 multiply-adds a sample.
BENCHMARK_CAPTURE(runOperation, filter, &G::filter,
                  [](const Operands& o) { return Args{o.taps, o.feedback, o.x}; })
    ->Unit(benchmark::kMillisecond);

}  // namespace
