// Speed of the wave memory planner on long chains of the shapes that used to
// make it quadratic:
// - a chain of variable assignments (tree preparation repeats each at the
//   front of its loops; finding them must not climb to the root each time);
// - plays of one wave without fixed placement, with one wave beyond the cache
//   so that the load optimisation runs (every load merges into the first);
// - plays of distinct large waves in FIFO play mode, where the walk back from
//   each play passes the plays of the waves fixed before it.
// Each should grow near-linearly with the chain length (see the reported
// complexity). At the largest sizes a run has only an iteration or two, on
// memory not yet touched, and the planner's state no longer fits the
// processor caches, so the time per node rises there; a single cold run of
// 10,000 plays takes about a sixth of one of 100,000.
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "ir/CompileCounters.h"
#include "ir/Node.h"
#include "planner/Prefetch.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WaveformIR.h"
#include "waveforms/WavetableIR.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using vexor::AwgDeviceType;
using vexor::Node;
using NodePtr = std::shared_ptr<Node>;
using NodeType = Node::NodeType;

const vexor::DeviceConstants& constantsOf(AwgDeviceType kind) {
  static const auto doravi = vexor::getDeviceConstants(AwgDeviceType::Doravi);
  static const auto kaltor = vexor::getDeviceConstants(AwgDeviceType::Kaltor);
  return kind == AwgDeviceType::Kaltor ? kaltor : doravi;
}

// One program: waves, a chain of nodes behind the root, and the planner.
struct Program {
  explicit Program(AwgDeviceType kind) : constants(constantsOf(kind)) {
    vexor::CompileCounters::reset();
    config.deviceType = kind;
    config.fifoAllocation = kind == AwgDeviceType::Kaltor;
    config.fifoMode = kind == AwgDeviceType::Kaltor;
    root = std::make_shared<Node>(NodeType::load, 0, 1);
    end = root;
  }

  std::shared_ptr<vexor::WaveformIR> wave(const std::string& name, std::size_t samples) {
    vexor::WaveformFront front(name, vexor::Waveform::File::Type::GEN, constants);
    front.signal = vexor::Signal(samples, 0.0, 0, 1);
    auto ir = std::make_shared<vexor::WaveformIR>(std::make_shared<vexor::Waveform>(front));
    manager.insertWaveform(ir);
    return ir;
  }

  NodePtr append(NodeType type, const std::string& wave = "") {
    auto n = std::make_shared<Node>(type, ++asmId, 1);
    if (!wave.empty()) {
      n->wavesPerDev[0] = wave;
      n->deviceIndex = 0;
    }
    end->next = n;
    n->parent = end;
    end = n;
    return n;
  }

  vexor::Prefetch& planner() {
    table = std::make_shared<vexor::WavetableIR>(manager, constants, 0, 0,
                                                 boost::filesystem::path(),
                                                 std::weak_ptr<vexor::CancelCallback>());
    prefetch = std::make_unique<vexor::Prefetch>(config, constants, nullptr, root, table,
                                                 [](const std::string&) {},
                                                 std::weak_ptr<vexor::CancelCallback>());
    return *prefetch;
  }

  vexor::AWGCompilerConfig config;
  const vexor::DeviceConstants& constants;
  vexor::WavetableIR::Manager manager;
  std::shared_ptr<vexor::WavetableIR> table;
  NodePtr root;
  NodePtr end;
  int32_t asmId = 0;
  std::unique_ptr<vexor::Prefetch> prefetch;
};

void BM_PrepareVarAssignments(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto program = std::make_unique<Program>(AwgDeviceType::Doravi);
    for (int i = 0; i < n; ++i) program->append(NodeType::setvar)->indexOffsetReg = vexor::AsmRegister(1 + i % 8);
    vexor::Prefetch& planner = program->planner();
    state.ResumeTiming();
    planner.preparePlays();
    state.PauseTiming();
    program.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_PrepareVarAssignments)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(131073)
    ->Unit(benchmark::kMillisecond)->Complexity();

void BM_OptimiseOneWave(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto program = std::make_unique<Program>(AwgDeviceType::Doravi);
    program->wave("a", 64);
    program->wave("big", 80000);  // beyond the cache: the waves do not all fit
    program->append(NodeType::play, "big");
    for (int i = 0; i < n; ++i) program->append(NodeType::play, "a");
    vexor::Prefetch& planner = program->planner();
    state.ResumeTiming();
    planner.preparePlays();
    planner.optimize(program->root);
    planner.optimizeSync(program->root);
    state.PauseTiming();
    program.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_OptimiseOneWave)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Complexity();

void BM_FixedWavesFifo(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto program = std::make_unique<Program>(AwgDeviceType::Kaltor);
    for (int i = 0; i < n; ++i) {
      const std::string name = "w" + std::to_string(i);
      program->wave(name, 64)->allocationSize = 65536;  // large: not resident by size
      program->append(NodeType::play, name);
    }
    vexor::Prefetch& planner = program->planner();
    state.ResumeTiming();
    planner.determineFixedWaves();
    state.PauseTiming();
    program.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_FixedWavesFifo)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
