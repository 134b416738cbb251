// The encoder and the optimiser's second stage on the records of a generated
// program of the blocks shape (a user-register read, a const, arithmetic, an
// if/else on the run-time value, a register write per block), beside the
// whole compile of the same program. Each benchmark reports the allocations
// per iteration as well as the time, since allocation is what the encoder
// and the records spent most of their time on.
//
// The allocator keeps freed memory (see OptimizeBench.cpp): page faults of
// memory taken afresh would otherwise outweigh the stages measured.
#include "asm/AWGAssembler.h"
#include "codegen/Compiler.h"
#include "device/AWGCompilerConfig.h"
#include "device/AwgDeviceProps.h"
#include "device/DeviceConstants.h"
#include "device/DeviceType.h"
#include "driver/CompileKadl.h"
#include "ir/Assembler.h"
#include "waveforms/WavetableFront.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

// The replaced operator new takes its memory from malloc, so its delete frees
// with free; the compiler cannot see that they pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

// Counts every allocation of the process; the benchmarks read the count
// before and after their loop.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

[[maybe_unused]] const bool memoryKept = [] {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();

std::string blocks(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    const std::string r = std::to_string(i % 8);
    out += "var x" + k + " = getUserReg(" + r + ");\n";
    out += "const c" + k + " = " + std::to_string(i % 97) + ";\n";
    out += "var y" + k + " = x" + k + " + c" + k + " - 3;\n";
    out += "if (y" + k + " > 10) { y" + k + " = y" + k + " - 1; } else { y" + k + " = y" + k +
           " + 2; }\n";
    out += "setUserReg(" + r + ", y" + k + ");\n";
  }
  return out;
}

vexor::AWGCompilerConfig configFor(const char* device) {
  vexor::AWGCompilerConfig config;
  const vexor::AwgDeviceProps props =
      vexor::chooseAwgDeviceProps(vexor::DeviceType(device, ""), vexor::AwgSequencerType::Auto);
  config.deviceType = props.awgDeviceType;
  config.sampleFormat = props.sampleFormat;
  config.memoryOffset = props.memoryOffset;
  config.fifoAllocation = props.waveCache;
  return config;
}

void countAllocations(benchmark::State& state, std::uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}

// 2,000 blocks make more words than any core takes: that compile fails at
// the very end, after encoding, and is timed up to there.
void BM_CompileBlocks(benchmark::State& state) {
  const std::string text = blocks(static_cast<int>(state.range(0)));
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    try {
      auto result = vexor::compileKadl(text, "KIRURB8", "", 0, "{}");
      benchmark::DoNotOptimize(result.first.size());
    } catch (const std::exception& e) {
      benchmark::DoNotOptimize(e.what());
    }
  }
  countAllocations(state, before);
}
BENCHMARK(BM_CompileBlocks)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// The records the driver hands to the encoder.
std::vector<vexor::Assembler> recordsOf(const std::string& text) {
  const vexor::AWGCompilerConfig config = configFor("KIRURB8");
  const vexor::DeviceConstants& constants = vexor::getDeviceConstants(config.deviceType);
  auto front = std::make_shared<vexor::WavetableFront>(
      constants, config.memoryOffset, 0, "");
  vexor::Compiler compiler(config, constants, front);
  return compiler.compile(text).first;
}

// As the driver calls it: without the listing, which only its machine-code
// print reads.
void BM_AssembleBlocks(benchmark::State& state) {
  const std::vector<vexor::Assembler> records = recordsOf(blocks(static_cast<int>(state.range(0))));
  const vexor::AWGCompilerConfig config = configFor("KIRURB8");
  const vexor::DeviceConstants& constants = vexor::getDeviceConstants(config.deviceType);
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    vexor::AWGAssembler assembler(constants);
    assembler.keepListing(false);
    assembler.assembleAsmList(records);
    benchmark::DoNotOptimize(assembler.getOpcode().size());
  }
  countAllocations(state, before);
  state.counters["records"] = static_cast<double>(records.size());
}
BENCHMARK(BM_AssembleBlocks)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
