// Speed of the instruction-list optimiser on lists of the shape the code
// generator produces: constant loads, loops with back branches, code behind
// unconditional jumps, runs of adjacent labels and a fresh register per value.
// Every pass should grow near-linearly with the list length (see the reported
// complexity), also when the first register allocation fails and far-used
// constants are split for the second one. A program of 5,000 statements makes
// about 20,000 entries.
//
// The allocator keeps freed memory: by default glibc hands large freed blocks
// back to the kernel (and moves its thresholds for doing so as it goes), and
// every page taken afresh costs a page fault, which on virtual machines can
// outweigh the optimiser itself and makes the timings jump between sizes.
// Kept memory measures the optimiser's own work in every iteration.
#include "asm/AsmOptimize.h"
#include "ir/AsmList.h"
#include "ir/CompileCounters.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

namespace {

[[maybe_unused]] const bool memoryKept = [] {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();

using vexor::AsmList;
using vexor::AsmOptimize;
using vexor::AsmRegister;
using vexor::Assembler;
using vexor::Immediate;
using Asm = AsmList::Asm;

Asm make(Assembler::Command command, int dst, int src, std::vector<Immediate> immediates = {},
         int acc = -1) {
  Assembler record;
  record.command = command;
  record.dst = AsmRegister(dst);
  record.src = AsmRegister(src);
  record.acc = AsmRegister(acc);
  record.immediates = std::move(immediates);
  return Asm(record, 1);
}

Asm labelled(Assembler::Command command, int src, const std::string& name) {
  Assembler record;
  record.command = command;
  record.src = AsmRegister(src);
  record.label = name;
  return Asm(record, 1);
}

// One loop per block: a constant, a counter, a loaded value summed into a
// fresh register, a jump over dead code into a run of adjacent labels.
AsmList program(int entries) {
  AsmList list;
  int reg = 1;
  for (int block = 0; static_cast<int>(list.size()) < entries; ++block) {
    const std::string n = std::to_string(block);
    const int constant = reg++, counter = reg++, loaded = reg++, sum = reg++, copy = reg++;
    list.append(make(Assembler::ADDI, constant, 0, {Immediate(0)}));
    list.append(make(Assembler::ADDIU, constant, constant, {Immediate(4096)}));
    list.append(make(Assembler::ADDI, counter, 0, {Immediate(8)}));
    list.append(labelled(Assembler::LABEL, -1, "loop" + n));
    list.append(make(Assembler::LD, loaded, -1, {Immediate(32u)}));
    list.append(make(Assembler::ADDR, sum, loaded, {}, constant));
    list.append(make(Assembler::ADDI, copy, sum, {Immediate(0)}));
    list.append(make(Assembler::ST, -1, copy, {Immediate(16u)}));
    list.append(make(Assembler::ADDI, counter, counter, {Immediate(-1)}));
    list.append(labelled(Assembler::BRNZ, counter, "loop" + n));
    list.append(labelled(Assembler::JMP, -1, "over" + n));
    list.append(make(Assembler::ADDI, reg++, 0, {Immediate(1)}));  // dead
    list.append(labelled(Assembler::LABEL, -1, "unused" + n));
    list.append(labelled(Assembler::LABEL, -1, "over" + n));
    list.append(labelled(Assembler::LABEL, -1, "after" + n));
    list.append(labelled(Assembler::BRZ, constant, "after" + n));
    list.append(make(Assembler::ST, -1, constant, {Immediate(16u)}));
  }
  return list;
}

// Sixteen values live at once, and a constant loaded before them and read
// only behind them: the first allocation fails, the split one succeeds.
AsmList crowded(int entries) {
  AsmList list;
  int reg = 1;
  while (static_cast<int>(list.size()) < entries) {
    const int constant = reg++;
    list.append(make(Assembler::ADDI, constant, 0, {Immediate(7)}));
    const int firstLive = reg;
    for (int i = 0; i < 15; ++i) list.append(make(Assembler::LD, reg++, -1, {Immediate(32u)}));
    for (int r = firstLive; r < reg; ++r) list.append(make(Assembler::ST, -1, r, {Immediate(16u)}));
    list.append(make(Assembler::ST, -1, constant, {Immediate(16u)}));
  }
  return list;
}

void runStages(benchmark::State& state, const AsmList& input) {
  for (auto _ : state) {
    vexor::CompileCounters::regNumber = 1 << 24;
    AsmOptimize optimizer(16, 255, {}, {}, {});
    AsmList planned = optimizer.optimizePreWaveform(input);
    benchmark::DoNotOptimize(optimizer.optimizePostWaveform(planned));
  }
  state.SetComplexityN(state.range(0));
}

void BM_OptimizeProgram(benchmark::State& state) {
  runStages(state, program(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OptimizeProgram)
    ->Arg(12500)->Arg(20000)->Arg(25000)->Arg(50000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Complexity();

void BM_OptimizeWithSplit(benchmark::State& state) {
  runStages(state, crowded(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OptimizeWithSplit)
    ->Arg(12500)->Arg(25000)->Arg(50000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
