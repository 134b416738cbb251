// Speed of the wave memory planner on long chains of the shapes that used to
// make it quadratic:
// - a chain of variable assignments (tree preparation repeats each at the
//   front of its loops; finding them must not climb to the root each time);
// - plays of one wave without fixed placement, with one wave beyond the cache
//   so that the load optimisation runs (every load merges into the first);
// - plays of distinct large waves in FIFO play mode, where the walk back from
//   each play passes the plays of the waves fixed before it;
// - the emission of programs of plays, loops and branches (each placeholder
//   found without a scan of the list, the list built once, the
//   configuration climbs shared), and the load placement before it (one
//   walk for all front loads, cache copies per body shared until changed).
// Each should grow near-linearly with the chain length (see the reported
// complexity). At the largest sizes a run has only an iteration or two, on
// memory not yet touched, and the planner's state no longer fits the
// processor caches, so the time per node rises there; a single cold run of
// 10,000 plays takes about a sixth of one of 100,000. The instructions that
// the emission and the load placement execute grow exactly tenfold from
// 10,000 to 100,000 nodes; their time grows faster, as the lists they build
// outgrow the processor caches.
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommands.h"
#include "ir/AsmList.h"
#include "ir/CompileCounters.h"
#include "ir/Node.h"
#include "planner/Prefetch.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WaveformIR.h"
#include "waveforms/WavetableFront.h"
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
    front.load = true;
    auto ir = std::make_shared<vexor::WaveformIR>(std::make_shared<vexor::Waveform>(front));
    manager.insertWaveform(ir);
    return ir;
  }

  NodePtr append(NodeType type, const std::string& wave = "") {
    auto n = std::make_shared<Node>(type, ++asmId, 1);
    if (!wave.empty()) {
      n->wavesPerDev.set(0, wave);
      n->deviceIndex = 0;
    }
    end->next = n;
    n->parent = end;
    end = n;
    return n;
  }

  // A node linked into `into` (a loop body or alternative chain) rather than
  // the main chain.
  NodePtr make(NodeType type, const std::string& wave = "") {
    auto n = std::make_shared<Node>(type, ++asmId, 1);
    if (!wave.empty()) {
      n->wavesPerDev.set(0, wave);
      n->deviceIndex = 0;
      n->config.channelMask = 1;
    }
    return n;
  }

  // One placeholder entry per node.
  vexor::AsmList placeholders() const {
    vexor::AsmList list;
    for (int32_t id = 0; id <= asmId; ++id) {
      vexor::AsmList::Asm entry(id);
      entry.id = id;
      list.append(entry);
    }
    return list;
  }

  vexor::Prefetch& planner() {
    table = std::make_shared<vexor::WavetableIR>(manager, constants, 0, 0,
                                                 boost::filesystem::path(),
                                                 std::weak_ptr<vexor::CancelCallback>());
    auto front = std::make_shared<vexor::WavetableFront>(constants, 0, 0, boost::filesystem::path());
    commands = std::make_shared<vexor::AsmCommands>(config, front, [](const std::string&) {});
    prefetch = std::make_unique<vexor::Prefetch>(config, constants, commands, root, table,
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
  std::shared_ptr<vexor::AsmCommands> commands;
  std::unique_ptr<vexor::Prefetch> prefetch;
};

// About n nodes: plays of two waves with two configurations, every tenth a
// loop holding a play, every tenth a branch of two plays; prepared and its
// waves placed as the planner's caller does, up to the load placement.
std::unique_ptr<Program> playsLoopsAndBranches(int n) {
  auto program = std::make_unique<Program>(AwgDeviceType::Doravi);
  program->wave("a", 64);
  program->wave("b", 128);
  for (int i = 0; program->asmId < n; ++i) {
    NodePtr node;
    if (i % 10 == 4) {
      node = program->append(NodeType::loop);
      node->loop = program->make(NodeType::play, "b");
      node->loop->parent = node;
    } else if (i % 10 == 8) {
      node = program->append(NodeType::branch);
      for (const char* wave : {"a", "b"}) {
        node->branches.push_back(program->make(NodeType::play, wave));
        node->branches.back()->parent = node;
      }
    } else {
      node = program->append(NodeType::play, i % 3 == 0 ? "b" : "a");
      node->config.channelMask = 1;
      node->config.suppress = static_cast<uint32_t>(i % 2);
    }
  }
  vexor::Prefetch& planner = program->planner();
  planner.preparePlays();
  program->table->setUsedWaveforms(planner.getUsedWavesForDevice(0));
  program->table->assignWaveIndexImplicit();
  program->table->alignWaveformSizes();
  program->table->updateWaveforms(false, false);
  return program;
}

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

void BM_PlaceLoads(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto program = playsLoopsAndBranches(n);
    state.ResumeTiming();
    program->prefetch->placeLoads();
    state.PauseTiming();
    program.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_PlaceLoads)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Complexity();

void BM_EmitInstructions(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto program = playsLoopsAndBranches(n);
    program->prefetch->placeLoads();
    const vexor::AsmList list = program->placeholders();
    state.ResumeTiming();
    benchmark::DoNotOptimize(program->prefetch->fillInPlaceholders(list));
    state.PauseTiming();
    program.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_EmitInstructions)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
