// Whole compiles of generated programs of the shapes users write, at a base
// size (1x) and ten times it (10x), through the native compile entry, with
// the stages nested inside it timed on their own:
//   parse    the text to a syntax tree
//   codegen  Compiler::compile: parse, evaluation, planning, both optimiser passes
//   driver   AWGCompiler::compileString: codegen, the listing, encoding
//   compile  compileKadl: the request's checks, the driver and the image
// The programs are the ones tests/python/program_shapes.py writes, character
// for character (`--print-shape=NAME:SIZE` prints one, so that a script can
// compare the two), plus one 2^20-sample gauss and one sine compile.
//
// Best of several runs: --benchmark_repetitions=N adds the aggregate "min".
// scripts/bench.sh runs it beside the peers.
#include "codegen/Compiler.h"
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "driver/AWGCompiler.h"
#include "driver/CompileKadl.h"
#include "foundation/HeapTuning.h"
#include "frontend/Expression.h"
#include "frontend/KadlParser.h"
#include "frontend/KadlParserContext.h"
#include "waveforms/WavetableFront.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using std::to_string;

const char* const kDevice = "BELTA8";
const char* const kKeywords = R"({"samplerate": 2.0e9})";

// The generators, as in program_shapes.py.

std::string blocks(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    const std::string s = to_string(i);
    const std::string r = to_string(i % 8);
    out += "var x" + s + " = getUserReg(" + r + ");\n";
    out += "const c" + s + " = " + to_string(i % 97) + ";\n";
    out += "var y" + s + " = x" + s + " + c" + s + " - 3;\n";
    out += "if (y" + s + " > 10) { y" + s + " = y" + s + " - 1; } else { y" + s + " = y" + s + " + 2; }\n";
    out += "setUserReg(" + r + ", y" + s + ");\n";
  }
  return out;
}

std::string nestedIf(int depth) {
  std::string out = "var v = getUserReg(0);\n";
  for (int i = 0; i < depth; ++i) out += "if (v > " + to_string(i) + ") {\nsetUserReg(1, " + to_string(i) + ");\n";
  for (int i = depth - 1; i >= 0; --i) out += "} else {\nsetUserReg(2, " + to_string(i) + ");\n}\n";
  return out;
}

std::string nestedWhile(int depth) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += "var k" + to_string(i) + " = getUserReg(" + to_string(i % 8) + ");\n";
  for (int i = 0; i < depth; ++i) {
    const std::string k = "k" + to_string(i);
    out += "while (" + k + " > 0) {\n" + k + " = " + k + " - 1;\n";
  }
  out += "setUserReg(0, 1);\n";
  for (int i = 0; i < depth; ++i) out += "}\n";
  return out;
}

std::string unrolledFor(int iterations) {
  return "cvar j;\nfor (j = 0; j < " + to_string(iterations) + "; j++) {\n  setUserReg(0, j);\n  wait(8);\n}\n";
}

std::string manyWaves(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    const std::string s = to_string(i);
    out += "wave w" + s + " = gauss(64, 1.0, 32, " + to_string(4 + i % 1000) + "." + to_string(i / 1000) +
           ");\nplayWave(w" + s + ");\n";
  }
  return out;
}

std::string functionCalls(int n) {
  std::string out = "void pulse(var a) {\n  setUserReg(0, a);\n  wait(4);\n}\n";
  for (int i = 0; i < n; ++i) out += "pulse(" + to_string(i) + ");\n";
  return out;
}

std::string wavesInBranches(int n) {
  std::string out = "wave a = gauss(64, 1.0, 32, 8);\nwave b = ramp(64, 0, 1.0);\nvar s = getUserReg(0);\n";
  for (int i = 0; i < n; ++i) {
    out += "if (s == " + to_string(i) + ") {\n  playWave(a);\n} else {\n  playWave(b);\n}\n";
  }
  return out;
}

struct Shape {
  const char* name;
  std::string (*make)(int);
  int base;  // the 1x size; 10x is ten times it
};

// The base sizes are the ones bench/compile_kadl_bench.py uses. The core
// holds 16,384 instruction words and 16 registers: 500 blocks and ten nested
// loops are near the largest programs of those shapes that fit.
const std::vector<Shape>& shapes() {
  static const std::vector<Shape> list = {
      {"blocks", blocks, 50},            {"nested_if", nestedIf, 10},
      {"nested_while", nestedWhile, 1},  {"unrolled_for", unrolledFor, 100},
      {"many_waves", manyWaves, 50},     {"function_calls", functionCalls, 100},
      {"waves_in_branches", wavesInBranches, 50},
  };
  return list;
}

// Two pulses of 2^20 samples, each played once: sample generation and
// packing dominate.
const std::string kGauss = "wave w = gauss(1048576, 1.0, 524288, 131072);\nplayWave(w);\n";
const std::string kSine = "wave w = sine(1048576, 1.0, 0, 64);\nplayWave(w);\n";

// The configuration compileKadl builds for the device, so that the inner
// stages compile exactly as the whole request does.
vexor::AWGCompilerConfig requestConfig() {
  vexor::AWGCompilerConfig captured;
  vexor::compileKadl("wait(4);\n", kDevice, "", 0, kKeywords,
                     [&captured](vexor::AWGCompilerConfig& config) { captured = config; });
  return captured;
}

void stageParse(benchmark::State& state, const std::string& text) {
  vexor::KadlParserContext context;
  for (auto _ : state) {
    context.reset();
    std::shared_ptr<vexor::Expression> root;
    if (vexor::parseKadl(context, text, root) != 0) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
}

void stageCodegen(benchmark::State& state, const std::string& text) {
  const vexor::AWGCompilerConfig config = requestConfig();
  const vexor::DeviceConstants constants = vexor::getDeviceConstants(config.deviceType);
  for (auto _ : state) {
    auto wavetable = std::make_shared<vexor::WavetableFront>(constants, 0, 0, boost::filesystem::path());
    vexor::Compiler compiler(config, constants, wavetable);
    const auto result = compiler.compile(text);
    benchmark::DoNotOptimize(result.first.size());
  }
}

void stageDriver(benchmark::State& state, const std::string& text) {
  const vexor::AWGCompilerConfig config = requestConfig();
  for (auto _ : state) {
    vexor::AWGCompiler driver(config);
    driver.compileString(text);
    benchmark::DoNotOptimize(driver.getCompileReport().size());
  }
}

void stageCompile(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto result = vexor::compileKadl(text, kDevice, "", 0, kKeywords);
    benchmark::DoNotOptimize(result.first.size());
  }
}

double minimum(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

void add(const std::string& name, void (*stage)(benchmark::State&, const std::string&),
         const std::string& text) {
  benchmark::RegisterBenchmark(name.c_str(), stage, text)
      ->Unit(benchmark::kMillisecond)
      ->ComputeStatistics("min", minimum);
}

void registerAll() {
  for (const Shape& shape : shapes()) {
    for (int scale : {1, 10}) {
      const std::string text = shape.make(shape.base * scale);
      const std::string suffix = std::string(shape.name) + "/" + to_string(scale) + "x";
      add("parse/" + suffix, stageParse, text);
      add("codegen/" + suffix, stageCodegen, text);
      add("driver/" + suffix, stageDriver, text);
      add("compile/" + suffix, stageCompile, text);
    }
  }
  add("compile/gauss_2^20/1x", stageCompile, kGauss);
  add("compile/sine_2^20/1x", stageCompile, kSine);
}

// `--print-shape=NAME:SIZE`: writes that program to standard output.
int printShape(const char* request) {
  const char* colon = std::strchr(request, ':');
  if (colon == nullptr) return 2;
  const std::string name(request, colon);
  for (const Shape& shape : shapes()) {
    if (name == shape.name) {
      const std::string text = shape.make(std::atoi(colon + 1));
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    }
  }
  std::fprintf(stderr, "no shape %s\n", name.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* const flag = "--print-shape=";
  if (argc == 2 && std::strncmp(argv[1], flag, std::strlen(flag)) == 0) {
    return printShape(argv[1] + std::strlen(flag));
  }
  // As the Python module does on import, so that both measure the same heap.
  vexor::HeapTuning::keepFreedMemoryForReuse();
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
