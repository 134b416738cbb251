// The price audit: whether the work and memory a compile charges match what
// the compile really costs, over every construct of the language.
//
//   bench_PriceAuditBench [--standard] [--programs DIR] [--jobs N] [--only TEXT]
//                         [--print NAME]
//
// A generator writes one program per construct (every statement and
// operator, every built-in, waveform function and wave operation, wave files
// of each layout, messages and format directives, long names and strings,
// names looked up through deep nests of blocks, thousands of functions,
// waves found again through many reuse keys),
// its construct repeated in nests of unrolled loops, with small and large
// operands; every statement, built-in and message again inside compile-time
// branches that are not taken (`untaken_if/...`, `untaken_ifelse/...`,
// `untaken_switch/...`, `untaken_function/...`); and the caller's inputs
// beside a program that does next to nothing (`input/...`: long wave lists,
// large wave folders, long wave paths, long option texts). Each program is
// compiled in a child process of its own, with the limits lowered (0.3 s of
// work, 64 MiB of counted memory), so that most of them are refused, and
// the work charged up to the refusal is set beside the processor time the
// child spent compiling. `--standard` runs every program at the standard
// limits too, and `--programs DIR` runs every DIR/NAME.kadl (its first line
// `// device OSKA`) at the standard limits: hostile_inputs.py
// --write-programs DIR writes its corpus there.
//
// One row per program, worst first: processor time of the compile, work
// charged, their ratio, the rise of the peak resident memory over the
// child's own before it compiled, the peak of the bytes counted, their
// ratio, for rows at the standard limits the processor time scaled to an
// idle machine and the peak resident memory, and the outcome (the image's
// size, what the refusal named, or the first error). The gate, flagged with
// "!":
//   - charged work between 0.65 and 1.3 times the processor time; a
//     construct in an untaken branch, a trial whose results are dropped,
//     must stay below the upper bound only (below the lower one it is
//     marked "<");
//   - resident memory per counted byte small enough that a compile holding
//     the 1 GiB the memory limit admits stays below 2 GB:
//     rise/counted x 1 GiB + baseline < 2 GB;
//   - at the standard limits, every compile ends within 10 s of processor
//     time scaled to an idle machine, and under 2 GB resident.
// Compiles under 50 ms of processor time are noise and stay out of the work
// gate; rises under 32 MiB stay out of the memory gate. The last lines sum
// up: the lowest and highest ratio of work to time, and the highest of
// memory to counted bytes, among the rows in the gate; the dry runs below
// the lower bound; the slowest and largest compile at the standard limits.
//
// Processor time counts the child's user and kernel time from wait4, less
// what it spent before the compile started (making its program); children
// run in parallel (half the cores by default, at most 3 at the standard
// limits, each of which may take 2 GB), which makes every row dearer on a
// busy machine: compare a few runs. Each standard row's time is scaled by
// a reference compile run in a process of its own just before it, in the
// same slot: the reference's idle time over its time then, so that a load
// that comes and goes during the run slows the row and its reference alike.
// The reference also runs 3 times before the rows and 3 times after, as
// many at once as they, for the run's own scale (shown). A child past ten
// times its work limit in processor time (3 s lowered, 65 s standard) is
// stopped, and its row says so.
#include "device/AWGCompilerConfig.h"
#include "driver/CompileKadl.h"
#include "foundation/HeapTuning.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using std::to_string;

constexpr std::uint64_t kLoweredWork = 300'000'000'000;  // 0.3 s in picoseconds
constexpr std::uint64_t kLoweredMemory = 64ull << 20;
constexpr double kLowestRatio = 0.65;
constexpr double kHighestRatio = 1.3;
constexpr double kNoiseSeconds = 0.05;
constexpr double kNoiseRiseBytes = 32.0 * (1 << 20);
constexpr double kMemoryLimitBytes = 1024.0 * 1024 * 1024;
constexpr double kProcessCeiling = 2e9;
// Processor seconds after which a child is stopped: ten times its work limit.
constexpr unsigned kLoweredCpuCap = 3;
constexpr unsigned kStandardCpuCap = 65;
// At the standard limits every compile ends within this many seconds of
// processor time on an idle machine.
constexpr double kStandardSeconds = 10;
// The reference compile's processor time on this machine when idle, which
// scales the standard rows' times to an idle machine: the best of some 40
// runs on the 8-core machine the prices are set for, which was shared with
// other work all the while (a load of 4 to 11). Measure it again on an idle
// machine, or on another one.
constexpr double kReferenceIdleSeconds = 0.92;
// Runs of the reference before the rows, and as many after.
constexpr int kReferenceRuns = 3;

struct Program {
  std::string name;
  std::string device;
  // Made in the child, as are the keyword settings (JSON) and the options
  // text, so that the parent stays small: a child's peak resident memory
  // starts from its parent's.
  std::function<std::string()> text;
  std::function<std::string()> kwargs = [] { return std::string("{}"); };
  std::function<std::string()> options = [] { return std::string(); };
  // A construct in a branch that is not taken, whose results are dropped:
  // it must not be charged for more than it did, and may be charged less.
  bool dryRun = false;
};

struct Job {
  const Program* program;
  bool standard;
};

// What the child hands back through its pipe.
struct Reading {
  std::uint64_t workCharged = 0;
  std::uint64_t peakCounted = 0;
  double secondsBefore = 0;
  double referenceSeconds = 0;  // 0 where no reference ran before the row
  long rssBeforeKiB = 0;
  char outcome[160] = {};
};

struct Row {
  std::string name;
  double seconds = 0;
  double charged = 0;
  double riseBytes = 0;
  double countedBytes = 0;
  double baselineBytes = 0;
  double peakBytes = 0;
  std::string outcome;
  bool inWorkGate = false;
  bool inMemoryGate = false;
  bool crashed = false;
  bool dryRun = false;
  bool standard = false;
  // Processor time on this machine now, times the scale: time on an idle
  // one. The row's own, from the reference run just before it; 0 for none.
  double scale = 0;

  double scaleOr(double runScale) const { return scale > 0 ? scale : runScale; }
  double workRatio() const { return seconds > 0 ? charged / seconds : 0; }
  double memoryRatio() const { return riseBytes / std::max(countedBytes, 1.0 * (1 << 20)); }
  double projectedBytes() const { return memoryRatio() * kMemoryLimitBytes + baselineBytes; }
  bool workTooLow() const { return inWorkGate && workRatio() < kLowestRatio; }
  bool workTooHigh() const { return inWorkGate && workRatio() > kHighestRatio; }
  // A dry run may be charged less than it cost: only its upper bound gates.
  bool workFails() const { return crashed || workTooHigh() || (workTooLow() && !dryRun); }
  bool memoryFails() const { return inMemoryGate && projectedBytes() >= kProcessCeiling; }
  // `runScale` turns processor time on this machine into time on an idle
  // one, for a row without a reference of its own.
  bool slowFails(double runScale) const { return standard && seconds * scaleOr(runScale) > kStandardSeconds; }
  bool peakFails() const { return standard && peakBytes >= kProcessCeiling; }
  // How far outside the gates: 1 at an edge, more outside.
  double badness(double runScale) const {
    if (crashed) return INFINITY;  // as far outside as it gets
    double worst = 0;
    if (inWorkGate) {
      worst = workRatio() / kHighestRatio;
      if (!dryRun) worst = std::max(worst, workRatio() > 0 ? kLowestRatio / workRatio() : 100);
    }
    if (inMemoryGate) worst = std::max(worst, projectedBytes() / kProcessCeiling);
    if (standard) {
      worst = std::max({worst, seconds * scaleOr(runScale) / kStandardSeconds, peakBytes / kProcessCeiling});
    }
    return worst;
  }
};

// ---------------------------------------------------------------- programs

std::string repeat(const std::string& piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t k = 0; k < count; ++k) text += piece;
  return text;
}

// The body run in two nested unrolled loops: `outer` x 131072 passes.
std::string nest(const std::string& head, const std::string& body, int outer = 64) {
  return head + "\ncvar i; cvar j;\nfor (j = 0; j < " + to_string(outer) +
         "; j++) {\n  for (i = 0; i < 131072; i++) { " + body + " }\n}\n";
}

std::function<std::string()> nested(std::string head, std::string body, int outer = 64) {
  return [=] { return nest(head, body, outer); };
}

std::function<std::string()> fixed(std::string text) {
  return [text = std::move(text)] { return text; };
}

const char* const kScalars = "var a = 1; var b = 2; cvar c = 3; cvar d = 5; string s = \"ab\";";

// One construct of the statement, built-in and message families: its body,
// run in a nest of unrolled loops after its head.
struct Construct {
  std::string name;
  std::string device;
  std::string head;
  std::string body;
};

void addConstructs(std::vector<Program>& programs, const std::vector<Construct>& constructs) {
  for (const Construct& construct : constructs) {
    programs.push_back({construct.name, construct.device, nested(construct.head, construct.body)});
  }
}

std::vector<Construct> statementConstructs() {
  const std::pair<const char*, const char*> bodies[] = {
      {"declare_var", "var x = i;"},
      {"declare_cvar", "cvar x = i;"},
      {"declare_const", "const x = 3;"},
      {"declare_string", "string x = \"abc\";"},
      {"declare_wave", "wave x = w;"},
      {"assign_var", "a = i;"},
      {"assign_cvar", "c = i;"},
      {"assign_string", "s = \"abc\";"},
      {"compound_var", "a += 1; a -= 1; a *= 2; a &= 7; a |= 1; a <<= 1; a >>= 1;"},
      {"compound_cvar", "c += 1; c -= 1; c *= 2; c /= 2; c %= 7; c &= 7; c |= 1; c <<= 1; c >>= 1;"},
      {"increment_var", "a++; a--; ++a; --a;"},
      {"increment_cvar", "c++; c--; ++c; --c;"},
      {"arithmetic_var", "a = a + b * 3 - b;"},
      {"arithmetic_cvar", "c = c + i * 3 - d / 2 % 7;"},
      {"arithmetic_float", "c = (i + 0.5) * 1.25 / 3.5 - 0.125;"},
      {"bitwise_var", "a = (a & 255) | (b & 3); a = ~a;"},
      {"bitwise_cvar", "c = (i & 255) | (d & 3); c = ~c;"},
      {"shifts_var", "a = (a << 3) >> 2;"},
      {"shifts_cvar", "c = (i << 3) >> 2;"},
      {"comparisons_var", "a = (a < b) + (a <= b) + (a > b) + (a >= b) + (a == b) + (a != b);"},
      {"comparisons_cvar", "c = (i < d) + (i <= d) + (i > d) + (i >= d) + (i == d) + (i != d);"},
      {"logic_var", "a = (a && b) || !a;"},
      {"logic_cvar", "c = (i && d) || !c;"},
      {"conditional_cvar", "c = i > 5 ? 1 : 2;"},
      {"conditional_var", "a = b > 5 ? 1 : 2;"},
      {"if_else_cvar", "if (i % 2) { c = 1; } else { c = 2; }"},
      {"if_else_var", "if (a) { b = 1; } else { b = 2; }"},
      {"switch_var", "switch (a) { case 0: b = 1; case 1: b = 2; default: b = 3; }"},
      {"switch_cvar", "switch (i % 3) { case 0: c = 1; case 1: c = 2; default: c = 3; }"},
      {"while_var", "while (a) { a = a - 1; }"},
      {"while_cvar", "cvar k = 0; while (k < 4) { k++; }"},
      {"for_var", "for (a = 0; a < 3; a = a + 1) { b = a; }"},
      {"for_cvar", "cvar k; for (k = 0; k < 4; k++) { c = k; }"},
      {"do_while_var", "do { a = a - 1; } while (a);"},
      {"do_while_cvar", "cvar k = 0; do { k++; } while (k < 4);"},
      {"repeat", "repeat (3) { a = a + 1; }"},
      {"repeat_empty", "repeat (3) { }"},
      {"call_var_function", "a = f(a);"},
      {"call_cvar_function", "c = g(i);"},
      {"call_void_function", "h();"},
      {"empty_statement", ";"},
  };
  const std::string head = std::string(kScalars) +
                           "\nwave w = ones(32);\nvar f(var x) { return x + 1; }\n"
                           "cvar g(cvar x) { return x * 2; }\nvoid h() { return; }\n";
  std::vector<Construct> constructs;
  for (const auto& [name, body] : bodies) constructs.push_back({std::string("statement/") + name, "OSKA", head, body});
  return constructs;
}

void addStatements(std::vector<Program>& programs) {
  addConstructs(programs, statementConstructs());
  // Nests of the statements that multiply work: nested repeats evaluate
  // their bodies twice, recursion expands until its limit.
  programs.push_back({"statement/repeats_nested_12", "OSKA",
                      fixed("var a = 0;\n" + repeat("repeat (2) { ", 12) + "a = a + 1;" + repeat(" }", 12) + "\n")});
  programs.push_back({"statement/repeats_nested_24", "OSKA",
                      fixed("var a = 0;\n" + repeat("repeat (2) { ", 24) + "a = a + 1;" + repeat(" }", 24) + "\n")});
  // Each function calls the one below twice: 2^20 calls expanded.
  programs.push_back({"statement/calls_doubled_20", "OSKA", [] {
                        std::string text = "var f0(var x) { return x + 1; }\n";
                        for (int k = 1; k <= 20; ++k) {
                          text += "var f" + to_string(k) + "(var x) { return f" + to_string(k - 1) + "(x) + f" +
                                  to_string(k - 1) + "(x); }\n";
                        }
                        return text + "var a = f20(1);\n";
                      }});
}

struct Call {
  const char* name;
  const char* device;
  const char* body;
};

std::vector<Construct> builtinConstructs() {
  const Call calls[] = {
      {"setDIO", "OSKA", "setDIO(i);"},
      {"getDIO", "OSKA", "a = getDIO();"},
      {"getDIOTriggered", "OSKA", "a = getDIOTriggered();"},
      {"getFeedback", "OSKADV", "a = getFeedback(0);"},
      {"setID", "OSKA", "setID(i);"},
      {"setSeqIndex", "OSKA", "setSeqIndex(i);"},
      {"assignWaveIndex", "OSKA", "assignWaveIndex(ones(32) * (i + 1), i + 1);"},
      {"prefetch", "OSKA", "prefetch(w);"},
      {"playWave", "OSKA", "playWave(w);"},
      {"playWave_two_channels", "OSKA", "playWave(1, w, 2, w);"},
      {"playWaveNow", "OSKA", "playWaveNow(w);"},
      {"playWaveIndexed", "OSKA", "playWaveIndexed(w, 0, 32);"},
      {"playAuxWave", "OSKA", "playAuxWave(w);"},
      {"playWaveDIO", "KIRURB8", "playWaveDIO();"},
      {"playWaveDigTrigger", "OSKA", "playWaveDigTrigger(1, w);"},
      {"playZero", "OSKA", "playZero(64);"},
      {"playHold", "KIRURB8", "playHold(64);"},
      {"wait", "OSKA", "wait(4);"},
      {"waitWave", "OSKA", "waitWave();"},
      {"waitTrigger", "OSKA", "waitTrigger(1, 1);"},
      {"waitAnaTrigger", "OSKA", "waitAnaTrigger(1, 1);"},
      {"waitDigTrigger", "OSKA", "waitDigTrigger(1, 1);"},
      {"waitDIOTrigger", "OSKA", "waitDIOTrigger();"},
      {"waitCntTrigger", "OSKA", "waitCntTrigger(1);"},
      {"waitDemodOscPhase", "OSKA", "waitDemodOscPhase(1);"},
      {"waitSineOscPhase", "OSKA", "waitSineOscPhase(1);"},
      {"waitTimestamp", "OSKA", "waitTimestamp(i);"},
      {"resetOscPhase", "OSKADV", "resetOscPhase();"},
      {"setSinePhase", "OSKA", "setSinePhase(0, 90);"},
      {"incrementSinePhase", "OSKA", "incrementSinePhase(0, 90);"},
      {"waitDemodSample", "OSKA", "waitDemodSample(1);"},
      {"waitPlayQueueEmpty", "OSKA", "waitPlayQueueEmpty();"},
      {"setTrigger", "OSKA", "setTrigger(i);"},
      {"getDigTrigger", "OSKA", "a = getDigTrigger(1);"},
      {"getAnaTrigger", "OSKA", "a = getAnaTrigger(1);"},
      {"setInt", "OSKA", "setInt(\"sigouts/0/enables/0\", 1);"},
      {"setDouble", "OSKA", "setDouble(\"sigouts/0/offset\", 0.5);"},
      {"randomSeed", "OSKA", "randomSeed();"},
      {"setUserReg", "OSKA", "setUserReg(0, i);"},
      {"getUserReg", "OSKA", "a = getUserReg(0);"},
      {"getSweeperLength", "OSKA", "a = getSweeperLength(0);"},
      {"setRate", "OSKA", "setRate(1);"},
      {"setPrecompClear", "OSKA", "setPrecompClear(1);"},
      {"setWaveDIO", "OSKA", "setWaveDIO(0, 1, w);"},
      {"now", "OSKA", "a = now();"},
      {"at", "OSKA", "at(i + 5);"},
      {"lock_unlock", "OSKA", "lock(1); unlock(1);"},
      {"sync", "OSKA", "sync();"},
      {"getCnt", "OSKA", "a = getCnt(0);"},
      {"waitQAResultTrigger", "OSKADV", "waitQAResultTrigger();"},
      {"getQAResult", "OSKADV", "a = getQAResult();"},
      {"startQA", "OSKADV", "startQA();"},
      {"executeTableEntry", "KIRURB8", "executeTableEntry(1);"},
      {"setPRNGSeed", "KIRURB8", "setPRNGSeed(i + 1);"},
      {"getPRNGValue", "KIRURB8", "a = getPRNGValue();"},
      {"setPRNGRange", "KIRURB8", "setPRNGRange(0, 7);"},
      {"resetRTLoggerTimestamp", "KIRURB8", "resetRTLoggerTimestamp();"},
      {"configFreqSweep", "KIRURB8", "configFreqSweep(0, 1e6, 1e3);"},
      {"setSweepStep", "KIRURB8", "setSweepStep(0, i);"},
      {"setOscFreq", "KIRURB8", "setOscFreq(0, 1e6);"},
      {"math_unary", "OSKA", "c = sqrt(i) + sin(i) + exp(0.5) + ln(i + 1) + floor(2.5) + abs(-i);"},
      {"math_list", "OSKA", "c = max(i, 1, 2) + min(i, 1) + pow(i, 2) + sum(i, 2, 3) + avg(i, 4);"},
  };
  const std::string head = std::string(kScalars) + "\nwave w = ones(32);\n";
  std::vector<Construct> constructs;
  for (const Call& call : calls) constructs.push_back({std::string("builtin/") + call.name, call.device, head, call.body});
  return constructs;
}

void addBuiltins(std::vector<Program>& programs) { addConstructs(programs, builtinConstructs()); }

// Every waveform function, with a short and a long wave: the long one
// stops early on its samples, the short one on the passes of the loop.
void addWaveforms(std::vector<Program>& programs) {
  const std::pair<const char*, const char*> makers[] = {
      {"zeros", "zeros(N)"},
      {"ones", "ones(N)"},
      {"sine", "sine(N, 1.0, 0, 4)"},
      {"cosine", "cosine(N, 1.0, 0, 4)"},
      {"sinc", "sinc(N, 0, 8)"},
      {"ramp", "ramp(N, 0, 1.0)"},
      {"sawtooth", "sawtooth(N, 0, 3)"},
      {"triangle", "triangle(N, 0, 3)"},
      {"gauss", "gauss(N, 1.0, N / 2, N / 8)"},
      {"drag", "drag(N, 1.0, N / 2, N / 8)"},
      {"blackman", "blackman(N, 1.0, 0.16)"},
      {"hamming", "hamming(N, 1.0)"},
      {"hann", "hann(N, 1.0)"},
      {"rect", "rect(N, 1.0)"},
      {"chirp", "chirp(N, 1.0, 0.001, 0.01)"},
      {"marker", "marker(N, 1)"},
      {"randomGauss", "randomGauss(N, 1.0, 0, 0.1)"},
      {"randomUniform", "randomUniform(N, 1.0, 0)"},
      {"lfsrGaloisMarker", "lfsrGaloisMarker(N, 0x100, 1, 0x3)"},
      {"rrc", "rrc(N, 0.25, 16, 0.5, 3)"},
      {"placeholder", "placeholder(N)"},
      {"join", "join(v, v)"},
      {"join_interpolated", "join(v, v, N)"},
      {"add", "add(v, v)"},
      {"interleave", "interleave(v, v)"},
      {"scale", "scale(v, 0.5)"},
      {"multiply", "multiply(v, v)"},
      {"cut", "cut(v, 0, N / 2 - 1)"},
      {"flip", "flip(v)"},
      {"circshift", "circshift(v, 3)"},
      {"filter", "filter(vect(0.5, 0.5), vect(1), v)"},
      {"operator_plus", "v + v"},
      {"operator_minus", "v - v"},
      {"operator_times_wave", "v * v"},
      {"operator_times_scalar", "v * 0.5"},
      {"indexed_read", "ones(1) * v[3]"},
  };
  for (int length : {64, 65536}) {
    const std::string n = to_string(length);
    const std::string head = "const N = " + n + ";\nwave v = ones(N);\n";
    for (const auto& [name, maker] : makers) {
      const std::string suffix = "_" + n;
      programs.push_back({"wave/" + std::string(name) + suffix, "OSKA",
                          nested(head, std::string("wave y = ") + maker + ";")});
    }
    programs.push_back({"wave/played_" + n, "OSKA", nested(head, "playWave(ones(N) * (i + 1));")});
    programs.push_back({"wave/assigned_" + n, "OSKA", nested(head + "wave y;\n", "y = ones(N);")});
  }
  programs.push_back({"wave/vect_100000_arguments", "OSKA",
                      [] { return "wave y = vect(" + repeat("0.5, ", 99999) + "0.5);\n"; }});
  programs.push_back({"wave/add_100000_arguments", "OSKA",
                      [] { return "wave v = ones(8);\nwave y = add(v" + repeat(", v", 99999) + ");\n"; }});
  programs.push_back({"wave/filter_long_taps", "OSKA",
                      nested("wave b = ones(4096) * 0.001; wave a = vect(1); wave x = ones(8192);",
                             "wave y = filter(b, a, x * (1.0 / (i + 1)));", 1)});
}

std::vector<Construct> messageConstructs() {
  const std::pair<const char*, const char*> bodies[] = {
      {"info_plain", "info(\"plain message\");"},
      {"info_decimal", "info(\"%d\", i);"},
      {"info_positional", "info(\"%1% %2%\", i, j);"},
      {"info_float", "info(\"%.3f %e %g\", i * 0.5, i * 0.5, i * 0.5);"},
      {"info_hex_width", "info(\"%08x %-10d %+d\", i, i, i);"},
      {"info_string_argument", "info(\"%s\", s);"},
      {"info_wide_field", "info(\"%1000d\", i);"},
      {"info_long_string", "info(t);"},
      {"info_long_string_argument", "info(\"%.0s%d\", t, i);"},
      {"info_many_arguments", "info(\"%d\", i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i);"},
      {"warning", "warning(\"w %d\", i);"},
      {"error_message", "error(\"e %d\", i);"},
      {"undefined_name", "a = nothing;"},
  };
  const std::string head = std::string(kScalars) + "\nstring t = \"" + repeat("x", 4096) + "\";\n";
  std::vector<Construct> constructs;
  for (const auto& [name, body] : bodies) constructs.push_back({std::string("message/") + name, "OSKA", head, body});
  return constructs;
}

void addMessages(std::vector<Program>& programs) {
  addConstructs(programs, messageConstructs());
  programs.push_back({"message/info_100000_arguments", "OSKA",
                      [] { return "info(\"%d\"" + repeat(", 1", 100000) + ");\n"; }});
  // Format texts of letters, of escapes "%%", and of both, as written.
  for (int length : {16, 1024, 16384, 65536}) {
    const std::string n = to_string(length);
    const auto count = static_cast<std::size_t>(length);
    programs.push_back({"message/format_letters_" + n, "OSKA", nested("", "info(\"" + repeat("x", count) + "\");")});
    programs.push_back(
        {"message/format_escapes_" + n, "OSKA", nested("", "info(\"" + repeat("%%", count / 2) + "\");")});
    programs.push_back(
        {"message/format_mixed_" + n, "OSKA", nested("", "info(\"" + repeat("x%%x", count / 4) + "\");")});
  }
}

void addNamesAndStrings(std::vector<Program>& programs) {
  for (int length : {100, 10000}) {
    const std::string n = to_string(length);
    const std::string name(static_cast<std::size_t>(length), 'n');
    programs.push_back({"name/cvar_" + n, "OSKA", nested("cvar " + name + " = 0;", name + "++;")});
    programs.push_back({"name/var_" + n, "OSKA", nested("var " + name + " = 0;", name + " = " + name + " + 1;")});
    programs.push_back({"name/wave_" + n, "OSKA", nested("wave w = ones(32);", "wave " + name + " = w;")});
    programs.push_back({"name/function_" + n, "OSKA",
                        nested("var " + name + "(var x) { return x; }\nvar a = 0;", "a = " + name + "(a);")});
    programs.push_back({"name/undeclared_" + n, "OSKA", nested("", name + " = 1;")});
  }
  // A name read four times and written once a pass, about the length a
  // string holds in place and beyond.
  for (int length : {1, 15, 16, 32, 48, 63, 64, 128, 1024}) {
    const std::string name(static_cast<std::size_t>(length), 'n');
    const std::string sum = name + " + " + name + " + " + name + " + " + name;
    programs.push_back({"name/joined_" + to_string(length), "OSKA", nested("cvar " + name + " = 0;", name + " = " + sum + ";")});
  }
  for (int length : {16, 4096, 65536}) {
    const std::string n = to_string(length);
    const std::string head = "string s = \"" + repeat("x", static_cast<std::size_t>(length)) + "\";";
    programs.push_back({"string/copied_" + n, "OSKA", nested(head, "string t = s;")});
    programs.push_back({"string/joined_" + n, "OSKA", nested(head, "string t = s + \"a\";")});
    programs.push_back({"string/compared_" + n, "OSKA", nested(head + " cvar c;", "c = s == s;")});
    programs.push_back({"string/literal_" + n, "OSKA",
                        nested("string s;", "s = \"" + repeat("x", static_cast<std::size_t>(length)) + "\";")});
  }
  // Joins of two to eight operands: the first copies both into a fresh
  // text, each later one lengthens it, its buffer moving as it grows.
  for (int length : {16, 256, 4096, 16384, 65536}) {
    const std::string n = to_string(length);
    const std::string head = "string s = \"" + repeat("x", static_cast<std::size_t>(length)) + "\"; string t;";
    for (int operands : {2, 4, 8}) {
      programs.push_back({"string/joins_" + n + "_of_" + to_string(operands), "OSKA",
                          nested(head, "t = s" + repeat(" + s", static_cast<std::size_t>(operands - 1)) + ";")});
    }
  }
  programs.push_back({"string/appended", "OSKA", nested("string s = \"\";", "s = s + \"abcdefg\";", 1)});
  programs.push_back({"string/doubled", "OSKA",
                      fixed("string s = \"ab\";\ncvar i;\nfor (i = 0; i < 40; i++) { s = s + s; }\n")});
}

// `x = x + g` in a nest of unrolled loops under `depth` blocks, each
// declaring `width` names: each look-up climbs every block.
std::string nestedBlocks(int depth, int width) {
  std::string text = "cvar g = 1;\ncvar x = 0;\ncvar i; cvar j;\n";
  for (int level = 0; level < depth; ++level) {
    text += "if (1) {";
    for (int k = 0; k < width; ++k) text += " cvar n" + to_string(level) + "_" + to_string(k) + " = 0;";
    text += "\n";
  }
  text += "for (j = 0; j < 64; j++) { for (i = 0; i < 131072; i++) { x = x + g; } }\n";
  return text + repeat("}", static_cast<std::size_t>(depth)) + "\n";
}

std::string oneLineFunctions(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    text += "const f_" + to_string(k) + "(const x) { return x * " + to_string(k) + " + 1; }\n";
  }
  return text;
}

// Doubles that lie at the edge of a cell of the reuse keys' grid: each
// doubles the keys a call is looked up under.
const char* const kEdgeNumbers[] = {"0.12500000000045475", "0.25000000000045475", "0.37500000000045475",
                                    "0.5000000000004547",  "0.6250000000004547",  "0.7500000000004547",
                                    "0.8750000000004547"};

std::string edgeNumbers(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += std::string(kEdgeNumbers[k]) + ", ";
  return text;
}

void addLookUps(std::vector<Program>& programs) {
  for (int depth : {16, 100, 400}) {
    for (int width : {1, 16, 100}) {
      programs.push_back({"scope/nested_" + to_string(depth) + "_names_" + to_string(width), "OSKA",
                          [=] { return nestedBlocks(depth, width); }});
    }
  }
  for (int count : {1000, 10000, 100000, 200000}) {
    programs.push_back({"function/declared_" + to_string(count), "OSKA", [=] { return oneLineFunctions(count); }});
  }
  for (int count : {1000, 100000}) {
    programs.push_back({"function/called_among_" + to_string(count), "OSKA",
                        [=] { return nest(oneLineFunctions(count) + "cvar c;", "c = f_" + to_string(count / 2) + "(i);"); }});
  }
  // 1, 4, 16 and 64 probe keys a call; past 64, the call is compared with
  // every wave made before, the same one again or a new one each time.
  for (int edges : {0, 2, 4, 6}) {
    programs.push_back({"wave/reused_" + to_string(1 << edges) + "_probes", "OSKA",
                        nested("wave w;", "w = vect(" + edgeNumbers(edges) + "0.5);")});
  }
  programs.push_back({"wave/reused_scanned", "OSKA", nested("wave w;", "w = vect(" + edgeNumbers(7) + "0.5);")});
  programs.push_back({"wave/made_scanned", "OSKA",
                      nested("wave w;", "w = vect(" + edgeNumbers(7) + "i * 0.000001);", 1)});
}

// The text with its first "BODY" replaced by the body.
std::string withBody(std::string text, const std::string& body) {
  const std::size_t at = text.find("BODY");
  return at == std::string::npos ? text : text.replace(at, 4, body);
}

// Every construct of the statement, built-in and message families inside a
// compile-time branch that is not taken: skipped unseen (an `if` without an
// `else`), or evaluated as a trial for its errors alone, whose results are
// dropped (the other branch of an `if`, a `case` the selector does not
// match, the branch a compile-time call does not take).
void addUntaken(std::vector<Program>& programs) {
  struct Branch {
    const char* name;
    const char* head;
    const char* body;
  };
  const Branch branches[] = {
      {"untaken_if", "", "if (0) { BODY }"},
      {"untaken_ifelse", "const never = 0; cvar z = 0;", "if (never) { BODY } else { z = 1; }"},
      {"untaken_switch", "cvar never = 0; cvar z = 0;", "switch (never) { case 1: BODY default: z = 1; }"},
      {"untaken_function",
       "cvar z = 0;\nvoid untaken(cvar on, cvar i, cvar j) { if (on) { BODY } else { z = 1; } }",
       "untaken(0, i, j);"},
  };
  std::vector<Construct> constructs = statementConstructs();
  for (const auto& more : {builtinConstructs(), messageConstructs()}) {
    constructs.insert(constructs.end(), more.begin(), more.end());
  }
  for (const Branch& branch : branches) {
    for (const Construct& construct : constructs) {
      const std::string head = construct.head + "\n" + withBody(branch.head, construct.body);
      programs.push_back({std::string(branch.name) + "/" + construct.name, construct.device,
                          nested(head, withBody(branch.body, construct.body)), fixed("{}"), fixed(""), true});
    }
  }
}

// Programs whose work is in their text: the parse.
void addParsing(std::vector<Program>& programs) {
  programs.push_back({"parse/statements_1M", "OSKA", [] { return "var a = 0;\n" + repeat("a = a + 1;\n", 1'000'000); }});
  programs.push_back({"parse/empty_statements_20M", "OSKA", [] { return "var a = 1;\n" + repeat(";", 20'000'000); }});
  programs.push_back({"parse/long_expression", "OSKA", [] { return "cvar c = 1" + repeat(" + 1", 2'000'000) + ";\n"; }});
  programs.push_back({"parse/comments", "OSKA", [] { return repeat("// a comment line\n/* and a block */\n", 1'000'000); }});
  programs.push_back({"parse/declarations_200K", "OSKA", [] {
                        std::string text;
                        for (int k = 0; k < 200'000; ++k) text += "cvar c" + to_string(k) + " = " + to_string(k) + ";\n";
                        return text;
                      }});
  programs.push_back({"parse/syntax_errors", "OSKA", [] { return repeat("a = = 1;\n", 200'000); }});
}

// Wave files of every layout, written once into a folder of their own.
struct WaveFile {
  const char* file;
  std::function<std::string()> content;
};

std::string csvLines(std::size_t lines, const std::function<std::string(std::size_t)>& line) {
  std::string text;
  for (std::size_t k = 0; k < lines; ++k) text += line(k);
  return text;
}

std::string rawWords(std::size_t words) {
  std::string bytes(words * 2, '\0');
  for (std::size_t k = 0; k < words; ++k) {
    bytes[2 * k] = static_cast<char>(k * 4);
    bytes[2 * k + 1] = static_cast<char>(k >> 6);
  }
  return bytes;
}

void addWaveFiles(std::vector<Program>& programs, const fs::path& folder) {
  constexpr std::size_t kLines = 2'000'000;
  const auto value = [](std::size_t k) { return to_string(static_cast<double>(k % 1000) / 1000.0); };
  const WaveFile files[] = {
      {"column.csv", [&] { return csvLines(kLines, [&](std::size_t k) { return value(k) + "\n"; }); }},
      {"columns2.csv", [&] { return csvLines(kLines / 2, [&](std::size_t k) { return value(k) + "," + value(k + 1) + "\n"; }); }},
      {"rowperchannel.csv", [&] {
         std::string line;
         for (std::size_t k = 0; k < kLines / 2; ++k) line += value(k) + " ";
         return line + "\n" + line + "\n";
       }},
      {"rawwords.csv", [&] { return csvLines(kLines, [](std::size_t k) { return to_string(k % 65536) + "\n"; }); }},
      {"markers.txt", [&] { return csvLines(kLines, [&](std::size_t k) { return value(k) + " % note\n"; }); }},
      {"timelist.csv", [&] {
         return "% Time (s), value\n" +
                csvLines(kLines, [&](std::size_t k) { return to_string(k) + "e-9," + value(k) + "\n"; });
       }},
      {"timetable.csv", [&] {
         return "% Time (s),a,b\n" + csvLines(kLines / 2, [&](std::size_t k) {
                  return to_string(k) + "e-9," + value(k) + "," + value(k + 1) + "\n";
                });
       }},
      {"rawwave.wave", [] { return rawWords(8'000'000); }},
      {"rawbin.bin", [] { return rawWords(8'000'000); }},
  };
  fs::create_directories(folder);
  for (const WaveFile& file : files) {
    const fs::path path = folder / file.file;
    if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << file.content();
    const std::string stem = fs::path(file.file).stem().string();
    const std::string kwargs =
        "{\"wavepath\": \"" + folder.string() + "\", \"waveforms\": \"" + file.file + "\"}";
    // A wave file is named by a string; it is read once, at its first use.
    programs.push_back(
        {"wavefile/" + std::string(file.file), "OSKA", fixed("playWave(\"" + stem + "\");\n"), fixed(kwargs)});
    programs.push_back({"wavefile/" + std::string(file.file) + "_in_loop", "OSKA",
                        nested("wave f = \"" + stem + "\";", "playWave(f * (i + 1));", 1), fixed(kwargs)});
  }
}

// `count` copies of the piece, separated by the separator.
std::string joined(const std::string& piece, std::size_t count, char separator) {
  std::string text = piece;
  for (std::size_t k = 1; k < count; ++k) text += separator + piece;
  return text;
}

// The small wave files of the caller-input family, written once: `count`
// files named w, the number in `digits` digits, .csv, two samples each.
void writeSmallWaves(const fs::path& folder, int count, int digits) {
  fs::create_directories(folder);
  for (int k = 0; k < count; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "w%0*d.csv", digits, k);
    if (!fs::exists(folder / name)) std::ofstream(folder / name) << "0.5\n0.25\n";
  }
}

std::string waveSettings(const std::string& wavepath, const std::string& waveforms) {
  return "{\"wavepath\": \"" + wavepath + "\", \"waveforms\": " + waveforms + "}";
}

// What the caller hands over beside the program: wave lists of many pieces
// (one file named again and again, missing files, empty pieces, a folder
// named many times), a folder of many files, a long wave folder that does
// not exist, long option texts. The programs do next to nothing: the row's
// time is the driver's, before and after the compile.
void addCallerInputs(std::vector<Program>& programs, const fs::path& folder) {
  writeSmallWaves(folder / "many", 20'000, 5);
  writeSmallWaves(folder / "few", 50, 2);
  fs::create_directories(folder / "empty");
  const std::string root = folder.string();
  const std::string few = (folder / "few").string();
  const auto listed = [](const std::string& wavepath, std::string piece, std::size_t count) {
    return [=] { return waveSettings(wavepath, "\"" + joined(piece, count, ';') + "\""); };
  };
  const auto add = [&](std::string name, std::string text, std::function<std::string()> kwargs,
                       std::function<std::string()> options = fixed("")) {
    programs.push_back({"input/" + name, "OSKA", fixed(std::move(text)), std::move(kwargs), std::move(options)});
  };
  add("wave_list_300000_pieces", "playWave(\"w00\");\n", listed(few, "w00.csv", 300'000));
  add("wave_list_200000_missing_pieces", "var a = 1;\n", listed(few, "missing.csv", 200'000));
  add("wave_list_100000_empty_pieces", "var a = 1;\n", listed((folder / "empty").string(), "", 100'000));
  add("folder_named_4000_times", "playWave(\"w00\");\n", listed(root, "few", 4'000));
  add("folder_of_20000_files", "playWave(\"w00000\");\n",
      fixed(waveSettings((folder / "many").string(), "null")));
  // A path of 1 MiB, far longer than any the system opens.
  const std::string missing = (folder / "missing").string() + "/" + repeat("abcdefg/", 131'072);
  add("wavepath_1MB_missing_100_pieces", "var a = 1;\n", listed(missing, "a.csv", 100));
  add("wavepath_1MB_missing_300_pieces", "var a = 1;\n", listed(missing, "a.csv", 300));
  add("options_4M_lines", "var a = 1;\n", fixed("{}"), [] { return repeat("MD\n", 4'000'000); });
  add("options_line_of_64MB", "var a = 1;\n", fixed("{}"), [] { return repeat("M", 64u << 20); });
}

void addHostile(std::vector<Program>& programs, const fs::path& folder) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".kadl") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) {
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    const std::string marker = "// device ";
    const std::string device = first.rfind(marker, 0) == 0 ? first.substr(marker.size()) : "OSKA";
    programs.push_back({"hostile/" + path.stem().string(), device, [path] {
                          std::ifstream file(path, std::ios::binary);
                          std::ostringstream text;
                          text << file.rdbuf();
                          return text.str();
                        }});
  }
}

// ---------------------------------------------------------------- running

double processSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

std::string squeezed(const std::string& text) {
  std::string out;
  for (char ch : text) {
    const bool blank = ch == '\n' || ch == '\t' || ch == ' ' || ch == '\r';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : ch;
  }
  return out;
}

// The refusal's cause, or the first error of a failed compile.
std::string outcomeOf(const std::string& failure) {
  const std::string text = squeezed(failure);
  if (text.find("compilation stopped") != std::string::npos) {
    for (const char* cause : {"most of it ", "most of them for ", "syntax tree takes "}) {
      const std::size_t at = text.find(cause);
      if (at == std::string::npos) continue;
      const std::string what = text.substr(at + std::strlen(cause));
      return (cause[1] == 'y' ? "stopped, tree: " : "stopped: ") + what.substr(0, std::min<std::size_t>(what.find(" ("), 64));
    }
  }
  const std::size_t line = text.find("Error (line: ");
  if (line != std::string::npos) return "error " + text.substr(line + 7, 72);
  const std::string prefix = "Compilation failed: ";
  return "failed: " + text.substr(text.rfind(prefix, 0) == 0 ? prefix.size() : 0, 72);
}

// The warnings a compile writes (one for each missing wave file, say) go
// nowhere: the rows measure the compile, not a terminal.
void silenceErrorStream() {
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0) return;
  dup2(null, STDERR_FILENO);
  close(null);
}

double referenceSecondsNow();

[[noreturn]] void compileInChild(const Job& job, int out) {
  vexor::HeapTuning::keepFreedMemoryForReuse();
  vexor::HeapTuning::adviseLargePages();
  silenceErrorStream();
  Reading reading;
  if (job.standard && job.program->name.rfind("reference/", 0) != 0) reading.referenceSeconds = referenceSecondsNow();
  // A compile far past its work limit is a finding already: it is stopped
  // (SIGXCPU) rather than waited for.
  const rlim_t seconds = job.standard ? kStandardCpuCap : kLoweredCpuCap;
  // The hard limit a second later: at the soft one the child gets SIGXCPU,
  // at an equal hard one SIGKILL at once.
  const rlimit cpu{seconds, seconds + 1};
  setrlimit(RLIMIT_CPU, &cpu);
  alarm(static_cast<unsigned>(seconds * 4));
  const std::string text = job.program->text();
  const std::string kwargs = job.program->kwargs();
  const std::string options = job.program->options();
  auto audit = std::make_shared<vexor::AWGCompilerConfig::BudgetAudit>();
  if (!job.standard) *audit = {kLoweredWork, kLoweredMemory, 0, 0};
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  // wait4 reports the child's time with that of the children it waited for:
  // the reference's is left out as what came before the compile.
  rusage reference{};
  getrusage(RUSAGE_CHILDREN, &reference);
  reading.secondsBefore = processSeconds(before) + processSeconds(reference);
  reading.rssBeforeKiB = before.ru_maxrss;
  std::string outcome;
  try {
    const auto result = vexor::compileKadl(text, job.program->device, options, 0, kwargs,
                                           [&](vexor::AWGCompilerConfig& config) { config.budgetAudit = audit; });
    outcome = "image of " + to_string(result.first.size()) + " bytes";
  } catch (const std::exception& e) {
    outcome = outcomeOf(e.what());
  }
  reading.workCharged = audit->workCharged;
  reading.peakCounted = audit->peakBytesCounted;
  std::snprintf(reading.outcome, sizeof reading.outcome, "%s", outcome.c_str());
  const ssize_t written = write(out, &reading, sizeof reading);
  _exit(written == static_cast<ssize_t>(sizeof reading) ? 0 : 1);
}

struct Running {
  Job job;
  int pipe;
};

Row rowOf(const Job& job, int status, const rusage& usage, int pipe) {
  Row row;
  row.name = job.program->name + (job.standard && job.program->name.rfind("hostile/", 0) != 0 ? " @standard" : "");
  row.dryRun = job.program->dryRun;
  row.standard = job.standard;
  row.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024;
  Reading reading;
  const bool read = ::read(pipe, &reading, sizeof reading) == static_cast<ssize_t>(sizeof reading);
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    row.outcome = !WIFSIGNALED(status)              ? "child failed"
                  : WTERMSIG(status) == SIGXCPU     ? "STOPPED after its processor-time cap"
                                                    : "KILLED by signal " + to_string(WTERMSIG(status));
    row.seconds = processSeconds(usage);
    row.riseBytes = row.peakBytes;
    row.crashed = true;
    return row;
  }
  row.seconds = std::max(0.0, processSeconds(usage) - reading.secondsBefore);
  row.charged = static_cast<double>(reading.workCharged) * 1e-12;
  row.baselineBytes = static_cast<double>(reading.rssBeforeKiB) * 1024;
  row.riseBytes = std::max(0.0, static_cast<double>(usage.ru_maxrss - reading.rssBeforeKiB) * 1024);
  row.countedBytes = static_cast<double>(reading.peakCounted);
  row.outcome = reading.outcome;
  if (reading.referenceSeconds > 0) row.scale = kReferenceIdleSeconds / reading.referenceSeconds;
  row.inWorkGate = row.seconds >= kNoiseSeconds;
  row.inMemoryGate = row.riseBytes >= kNoiseRiseBytes;
  return row;
}

std::vector<Row> runAll(const std::vector<Job>& jobs, unsigned parallel) {
  std::vector<Row> rows;
  std::map<pid_t, Running> running;
  std::size_t next = 0;
  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && running.size() < parallel) {
      int ends[2];
      if (pipe(ends) != 0) std::exit(2);
      std::cout.flush();
      const pid_t pid = fork();
      if (pid == 0) {
        close(ends[0]);
        compileInChild(jobs[next], ends[1]);
      }
      close(ends[1]);
      running[pid] = {jobs[next], ends[0]};
      ++next;
    }
    int status = 0;
    rusage usage{};
    const pid_t pid = wait4(-1, &status, 0, &usage);
    if (pid < 0) break;
    const auto found = running.find(pid);
    if (found == running.end()) continue;
    rows.push_back(rowOf(found->second.job, status, usage, found->second.pipe));
    close(found->second.pipe);
    running.erase(found);
    std::cerr << "\r" << rows.size() << "/" << jobs.size() << " done" << std::flush;
  }
  std::cerr << "\n";
  return rows;
}

// ---------------------------------------------------------------- reference

// A compile of plain evaluations, about a second of processor time with
// nothing else running, whose time says how much slower the machine runs
// now; and the making of a large wave, whose time is mostly page faults
// (they vary with huge pages): shown, never used.
const Program kReference{"reference/cvar_loop_6x131072", "OSKA",
                         fixed("cvar c = 0; cvar i; cvar j;\n"
                               "for (j = 0; j < 6; j++) { for (i = 0; i < 131072; i++) { c = (c + i * 3 - 7) % 1000; } }\n"
                               "setUserReg(0, c);\n")};
const Program kOnes{"reference/ones_119M", "OSKA", fixed("wave w = ones(119000000);\n")};

// The reference compiled in a child of the calling process: its processor
// time, 0 where it failed.
double referenceSecondsNow() {
  const pid_t pid = fork();
  if (pid == 0) {
    try {
      vexor::compileKadl(kReference.text(), kReference.device, "", 0, "{}");
    } catch (const std::exception&) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return processSeconds(usage);
}

struct References {
  std::vector<Row> before;
  std::vector<Row> after;

  // The best of the reference's runs: the one least slowed by the load.
  double bestSeconds() const {
    double best = INFINITY;
    for (const auto* runs : {&before, &after}) {
      for (const Row& row : *runs) {
        if (row.name.rfind(kReference.name, 0) == 0) best = std::min(best, row.seconds);
      }
    }
    return best;
  }
  // Processor time on this machine now, times the scale: time on an idle one.
  double scale() const { return std::isfinite(bestSeconds()) ? kReferenceIdleSeconds / bestSeconds() : 1; }
};

// The reference runs as many at once as the standard rows, so that it
// shares the machine as they do; the large wave after it.
std::vector<Row> runReferences(unsigned parallel) {
  std::vector<Job> jobs(kReferenceRuns, Job{&kReference, true});
  jobs.push_back({&kOnes, true});
  return runAll(jobs, parallel);
}

std::string secondsOf(const std::vector<Row>& rows, const Program& program) {
  std::string text;
  for (const Row& row : rows) {
    if (row.name.rfind(program.name, 0) != 0) continue;
    char figure[32];
    std::snprintf(figure, sizeof figure, "%s%.3f", text.empty() ? "" : " ", row.seconds);
    text += figure;
  }
  return text;
}

void printReferences(const References& references) {
  std::printf("reference %s: best %.3f s of processor time (before the rows: %s; after: %s); idle %.3f s; scale "
              "%.3f\n",
              kReference.name.c_str(), references.bestSeconds(), secondsOf(references.before, kReference).c_str(),
              secondsOf(references.after, kReference).c_str(), kReferenceIdleSeconds, references.scale());
  std::printf("reference %s (mostly page faults, informational):", kOnes.name.c_str());
  for (const auto* runs : {&references.before, &references.after}) {
    for (const Row& row : *runs) {
      if (row.name.rfind(kOnes.name, 0) != 0) continue;
      std::printf(" %s %.3f s, peak %.0f MB;", runs == &references.before ? "before" : "after", row.seconds,
                  row.peakBytes / 1e6);
    }
  }
  std::printf("\n");
  for (const auto* runs : {&references.before, &references.after}) {
    for (const Row& row : *runs) {
      if (row.outcome.rfind("image", 0) != 0) std::printf("  %s failed: %s\n", row.name.c_str(), row.outcome.c_str());
    }
  }
}

// ---------------------------------------------------------------- report

const char* workMark(const Row& row) {
  if (row.workFails()) return "!";
  if (row.dryRun && row.workTooLow()) return "<";
  return row.inWorkGate ? " " : "~";
}

// The standard gate's columns: the time scaled to an idle machine and the
// peak resident memory, for rows at the standard limits.
std::string standardColumns(const Row& row, double scale) {
  if (!row.standard) return "       -         -";
  char text[48];
  std::snprintf(text, sizeof text, "%8.2f%s %8.0f%s", row.seconds * row.scaleOr(scale),
                row.slowFails(scale) ? "!" : " ",
                row.peakBytes / 1e6, row.peakFails() ? "!" : " ");
  return text;
}

struct Summary {
  std::size_t failing = 0;
  std::size_t dryRunsLow = 0;
  std::size_t standardRows = 0;
  double lowest = INFINITY;
  double highest = 0;
  double memory = 0;
  double slowest = 0;
  double largest = 0;

  void add(const Row& row, double scale) {
    const bool fails = row.workFails() || row.memoryFails() || row.slowFails(scale) || row.peakFails();
    failing += fails ? 1 : 0;
    dryRunsLow += row.dryRun && row.workTooLow() ? 1 : 0;
    if (row.inWorkGate) {
      lowest = std::min(lowest, row.workRatio());
      highest = std::max(highest, row.workRatio());
    }
    if (row.inMemoryGate) memory = std::max(memory, row.memoryRatio());
    if (!row.standard) return;
    ++standardRows;
    slowest = std::max(slowest, row.seconds * row.scaleOr(scale));
    largest = std::max(largest, row.peakBytes);
  }
};

void printRows(std::vector<Row> rows, double scale) {
  std::sort(rows.begin(), rows.end(), [scale](const Row& a, const Row& b) {
    if (a.badness(scale) != b.badness(scale)) return a.badness(scale) > b.badness(scale);
    return a.name < b.name;
  });
  std::printf("%-60s %8s %8s %7s %8s %8s %7s %9s %9s  %s\n", "program", "cpu s", "charged", "ratio", "rise MB",
              "count MB", "mem x", "scaled s", "peak MB", "outcome");
  Summary summary;
  for (const Row& row : rows) {
    summary.add(row, scale);
    std::printf("%-60s %8.3f %8.3f %6.2f%s %8.1f %8.1f %6.1f%s %s  %s\n", row.name.c_str(), row.seconds, row.charged,
                row.workRatio(), workMark(row), row.riseBytes / 1048576.0, row.countedBytes / 1048576.0,
                row.memoryRatio(), row.memoryFails() ? "!" : (row.inMemoryGate ? " " : "~"),
                standardColumns(row, scale).c_str(), row.outcome.c_str());
  }
  std::printf("\n%zu rows, %zu outside the gate (!; ~ marks a figure too small to gate); charged/time from %.2f to "
              "%.2f (gate %.2f..%.2f); highest resident/counted memory %.2f (gate: x 1 GiB + baseline < 2 GB)\n",
              rows.size(), summary.failing, summary.lowest, summary.highest, kLowestRatio, kHighestRatio,
              summary.memory);
  std::printf("untaken branches (dry runs) are gated by the upper bound alone: %zu of them below %.2f (<)\n",
              summary.dryRunsLow, kLowestRatio);
  if (summary.standardRows == 0) return;
  std::printf("%zu rows at the standard limits: slowest %.2f s scaled to an idle machine (gate %.0f s), largest peak "
              "%.0f MB resident (gate %.0f MB)\n",
              summary.standardRows, summary.slowest, kStandardSeconds, summary.largest / 1e6, kProcessCeiling / 1e6);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Options {
  bool standard = false;
  std::string programs;
  unsigned jobs = std::max(1u, static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN) / 2));
  std::string only;
  std::string print;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    const bool hasValue = k + 1 < argc;
    if (arg == "--standard") {
      options.standard = true;
    } else if (arg == "--programs" && hasValue) {
      options.programs = argv[++k];
    } else if (arg == "--jobs" && hasValue) {
      options.jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++k])));
    } else if (arg == "--only" && hasValue) {
      options.only = argv[++k];
    } else if (arg == "--print" && hasValue) {
      options.print = argv[++k];
    } else {
      std::cerr << "usage: " << argv[0]
                << " [--standard] [--programs DIR] [--jobs N] [--only TEXT] [--print NAME]\n";
      std::exit(2);
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  const Options options = parse(argc, argv);
  std::vector<Program> programs;
  addStatements(programs);
  addBuiltins(programs);
  addWaveforms(programs);
  addMessages(programs);
  addNamesAndStrings(programs);
  addLookUps(programs);
  addParsing(programs);
  addWaveFiles(programs, fs::temp_directory_path() / "kadl_price_audit_waves");
  addUntaken(programs);
  addCallerInputs(programs, fs::temp_directory_path() / "kadl_price_audit_inputs");
  const std::size_t generated = programs.size();
  if (!options.programs.empty()) addHostile(programs, options.programs);

  if (!options.print.empty()) {
    for (const Program& program : programs) {
      if (program.name == options.print) std::cout << "// device " << program.device << "\n" << program.text();
    }
    return 0;
  }
  std::vector<Job> lowered;
  std::vector<Job> standard;
  for (std::size_t k = 0; k < programs.size(); ++k) {
    const Program& program = programs[k];
    if (program.name.find(options.only) == std::string::npos) continue;
    if (k < generated) lowered.push_back({&program, false});
    if (k >= generated || options.standard) standard.push_back({&program, true});
  }
  std::vector<Row> rows = runAll(lowered, options.jobs);
  const double loweredWall = secondsSince(started);
  // A compile at the standard limits may hold up to 2 GB: fewer at once.
  const unsigned standardJobs = std::min(options.jobs, 3u);
  References references;
  if (!standard.empty()) references.before = runReferences(standardJobs);
  std::vector<Row> more = runAll(standard, standardJobs);
  if (!standard.empty()) references.after = runReferences(standardJobs);
  rows.insert(rows.end(), more.begin(), more.end());
  if (!standard.empty()) printReferences(references);
  printRows(rows, references.scale());
  std::printf("%zu programs in %.0f s (wall): %zu at the lowered limits in %.0f s, %zu at the standard ones\n",
              lowered.size() + standard.size(), secondsSince(started), lowered.size(), loweredWall, standard.size());
  return 0;
}
