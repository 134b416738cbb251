// What each unit of compile-time work really costs, beside the price the
// budget charges for it (foundation/WorkPrices.h).
//
// Every benchmark compiles, through the native entry, a program that does N
// units of one kind of work and one that does more, and divides the
// difference of their processor times by the difference of their units: the
// fixed cost of a compile (parse, planning, the image, the request's checks)
// drops out. Where the programs cannot do the unit alone (an error is
// reported by a statement that evaluates nodes too; an instruction entry is
// made by a pass of a loop) a control pair doing the same minus the unit is
// timed as well, and its marginal cost subtracted. Each program is compiled
// several times and the fastest compile counts; the time is the processor
// time of the whole process, kernel time (page faults) included. Other work
// on the machine still shows: where it shares the processor's cores, every
// row comes out up to half again as dear, so on a shared machine compare a
// few runs.
//
// Counters of each row:
//   measured_ps  picoseconds per unit, as measured
//   price_ps     what the budget charges per unit (WorkPrices.h)
//   ratio        measured_ps / price_ps: above 1 the unit is priced too low,
//                and a program made of it runs past the time the work
//                limit stands for (left out where nothing is charged:
//                the assignment of a long string shares its text)
//   sys_ps       the part of measured_ps spent in the kernel
//   faults_per_unit  page faults per unit
// and where they apply:
//   pass_ns          nanoseconds per pass of the loop (node rows, whose
//                    measured_ps is per node: the nodes a pass evaluates
//                    were counted when the programs were written, and
//                    stand beside each program below)
//   sample_ps        the whole cost of a generated sample (generator rows)
//
// The generator rows (sample/...) measure what a sample costs beyond a
// sample of ones() of the same length: its sines, cosines, exponentials or
// logarithms. The budget charges mathCall for each of them, and
// slowTrigonometry instead for a sine or cosine whose argument is past the C
// library's fast reduction (|x| >= 105414350, about 2^26.65, where the
// reduction goes through the bits of 2/pi and takes five to seven times as
// long). Their waves are short enough (2^20 and 2^21 samples) to live in
// reused heap memory, where a plain sample costs about a nanosecond; the
// plainSample rows make waves of 10 and 40 million samples, whose fresh
// memory costs a page fault every 512 samples, and there the fault is most
// of a plain sample's cost.
//
// The workload sizes keep every compile below about a second and the whole
// run below two minutes. `--print-program=NAME` prints the programs of the
// rows whose name starts with NAME, so that they can be compiled elsewhere.
#include "driver/CompileKadl.h"
#include "foundation/HeapTuning.h"
#include "foundation/WorkPrices.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using std::to_string;
namespace prices = vexor::workPrices;

const char* const kKeywords = "{}";

// A program and how many units of the row's kind it does.
struct Program {
  std::string text;
  double units;
};

struct Row {
  std::string name;
  std::string device;
  Program small;
  Program large;
  // Timed as well and subtracted: the same work minus the unit (for
  // generators, ones() of the same lengths).
  std::optional<std::pair<Program, Program>> control;
  // Generators: the cost of a whole sample, the control not subtracted, is
  // reported too.
  bool wholeSample = false;
  double pricePs = 0;
  // Non-empty: the programs must fail with a report holding this text (and
  // not with a refusal of the budget).
  std::string failure;
  int compiles = 3;
  // Node rows: the nodes a pass evaluates; the units are nodes, the programs
  // say passes.
  double nodesPerPass = 0;
};

// What one compile took.
struct Cost {
  double seconds = std::numeric_limits<double>::infinity();
  double systemSeconds = 0;
  double faults = 0;
};

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// The refusal of the budget, which stops a compile early: a program that
// meets it measures the refusal, not the unit.
bool refusedByBudget(const std::string& text) { return text.find("compilation stopped") != std::string::npos; }

// Compiles once; an empty string when the outcome is the expected one, else
// what went wrong.
std::string compileOnce(const Row& row, const Program& program, bool control, Cost& cost) {
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  // As the Python module does before every compile.
  vexor::HeapTuning::adviseLargePages();
  const double start = processSeconds();
  std::string outcome;
  try {
    auto result = vexor::compileKadl(program.text, row.device, "", 0, kKeywords);
    benchmark::DoNotOptimize(result.first.data());
    if (!control && !row.failure.empty()) outcome = "compiled, but should fail with \"" + row.failure + "\"";
  } catch (const std::exception& e) {
    const std::string text = e.what();
    if (control || row.failure.empty() || text.find(row.failure) == std::string::npos || refusedByBudget(text)) {
      outcome = "failed: " + text.substr(0, 300);
    }
  }
  const double elapsed = processSeconds() - start;
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  if (elapsed < cost.seconds) {
    cost.seconds = elapsed;
    cost.systemSeconds = seconds(after.ru_stime) - seconds(before.ru_stime);
    cost.faults = static_cast<double>(after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt);
  }
  return outcome;
}

// The marginal cost per unit of a pair, from the fastest compile of each.
struct Marginal {
  double ps = 0;
  double systemPs = 0;
  double faults = 0;
};

Marginal marginal(const Cost& small, const Cost& large, double units) {
  return {(large.seconds - small.seconds) / units * 1e12,
          (large.systemSeconds - small.systemSeconds) / units * 1e12, (large.faults - small.faults) / units};
}

void measure(benchmark::State& state, const Row& row) {
  std::vector<const Program*> programs = {&row.small, &row.large};
  if (row.control) {
    programs.push_back(&row.control->first);
    programs.push_back(&row.control->second);
  }
  std::vector<Cost> costs(programs.size());
  for (auto _ : state) {
    double total = 0;
    for (std::size_t i = 0; i < programs.size(); ++i) {
      Cost once;
      const std::string error = compileOnce(row, *programs[i], i >= 2, once);
      if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
      }
      total += once.seconds;
      if (once.seconds < costs[i].seconds) costs[i] = once;
    }
    state.SetIterationTime(total);
  }
  const double units = row.large.units - row.small.units;
  Marginal unit = marginal(costs[0], costs[1], units);
  if (row.control) {
    if (row.wholeSample) state.counters["sample_ps"] = unit.ps;
    const Marginal control = marginal(costs[2], costs[3], units);
    unit.ps -= control.ps;
    unit.systemPs -= control.systemPs;
    unit.faults -= control.faults;
  }
  double ps = unit.ps;
  if (row.nodesPerPass > 0) {
    state.counters["pass_ns"] = unit.ps / 1000;
    ps /= row.nodesPerPass;
    unit.systemPs /= row.nodesPerPass;
    unit.faults /= row.nodesPerPass;
  }
  state.counters["measured_ps"] = ps;
  state.counters["price_ps"] = row.pricePs;
  if (row.pricePs > 0) state.counters["ratio"] = ps / row.pricePs;
  state.counters["sys_ps"] = unit.systemPs;
  state.counters["faults_per_unit"] = unit.faults;
}

// ---------------------------------------------------------------------------
// The programs.

std::string repeated(char c, std::size_t count) { return std::string(count, c); }

// `body` in an unrolled loop of `passes` passes, after `declarations`.
std::string unrolled(const std::string& declarations, long passes, const std::string& body) {
  return declarations + "cvar i;\nfor (i = 0; i < " + to_string(passes) + "; i++) {\n" + body + "\n}\n";
}

// `count` lines of `statement`, after `declarations`: errors are reported
// once a line (an unrolled loop stops after its first pass that reports
// one).
std::string lines(const std::string& declarations, long count, const std::string& statement) {
  std::string out = declarations;
  out.reserve(out.size() + static_cast<std::size_t>(count) * (statement.size() + 1));
  for (long i = 0; i < count; ++i) out += statement + "\n";
  return out;
}

// A row on OSKA of the two programs, with the price of a unit.
Row pairRow(std::string name, Program small, Program large, double pricePs, int compiles = 3) {
  Row row;
  row.name = std::move(name);
  row.device = "OSKA";
  row.small = std::move(small);
  row.large = std::move(large);
  row.pricePs = pricePs;
  row.compiles = compiles;
  return row;
}

// A loop of passes evaluating `body`; `nodesPerPass` were counted (with the
// loop's own condition, step and pass: seven nodes of an empty body).
Row nodeRow(const std::string& name, const std::string& declarations, const std::string& body, double nodesPerPass,
            long passes = 40000) {
  Row row;
  row.name = "node/" + name;
  row.device = "OSKA";
  // The programs count passes: the marginal cost is per pass before it is
  // divided by the nodes.
  row.small = {unrolled(declarations, passes, body), static_cast<double>(passes)};
  row.large = {unrolled(declarations, 3 * passes, body), static_cast<double>(3 * passes)};
  row.pricePs = static_cast<double>(prices::node);
  row.nodesPerPass = nodesPerPass;
  row.compiles = 5;
  return row;
}

// An error statement repeated on `count` and 3 `count` lines, with a control
// statement that evaluates as many nodes without the error; priced at an
// error and the characters of its text.
Row errorRow(const std::string& name, const std::string& statement, const std::string& control,
             const std::string& failure, std::size_t textLength, long count = 1500) {
  const std::string declarations = "cvar y = 0;\nstring t;\n";
  Row row;
  row.name = "error/" + name;
  row.device = "OSKA";
  row.small = {lines(declarations, count, statement), static_cast<double>(count)};
  row.large = {lines(declarations, 3 * count, statement), static_cast<double>(3 * count)};
  row.control = std::pair{Program{lines(declarations, count, control), static_cast<double>(count)},
                          Program{lines(declarations, 3 * count, control), static_cast<double>(3 * count)}};
  row.pricePs = static_cast<double>(prices::error + prices::errorCharacter * textLength);
  row.failure = failure;
  row.compiles = 5;
  return row;
}

// A generator call with the letters N, M and S of `pattern` replaced by the
// length, half of it and an eighth of it.
std::string call(const std::string& pattern, long length) {
  std::string out;
  for (char c : pattern) {
    if (c == 'N') {
      out += to_string(length);
    } else if (c == 'M') {
      out += to_string(length / 2);
    } else if (c == 'S') {
      out += to_string(length / 8);
    } else {
      out += c;
    }
  }
  return out;
}

// What the budget charges for a sample's `calls` sines, cosines or
// logarithms, `slowCalls` of them slow sines or cosines, and its
// `exponentials`.
double mathPrice(double calls, double slowCalls, double exponentials = 0) {
  return (calls - slowCalls) * static_cast<double>(prices::mathCall) +
         slowCalls * static_cast<double>(prices::slowTrigonometry) +
         exponentials * static_cast<double>(prices::exponential);
}

// Samples of a generator call at N and 2N beyond ones() of the same
// lengths; `calls` math calls a sample, `slowCalls` of them slow, and
// `exponentials`.
Row generatorRow(const std::string& name, const std::string& pattern, double calls, double slowCalls,
                 double exponentials, long length = 1 << 20) {
  auto wave = [](const std::string& text, long n) {
    return Program{"wave w = " + call(text, n) + ";\n", static_cast<double>(n)};
  };
  Row row;
  row.name = "sample/" + name;
  row.device = "OSKA";
  row.small = wave(pattern, length);
  row.large = wave(pattern, 2 * length);
  row.control = std::pair{wave("ones(N)", length), wave("ones(N)", 2 * length)};
  row.wholeSample = true;
  row.pricePs = mathPrice(calls, slowCalls, exponentials);
  row.compiles = 3;
  return row;
}

std::vector<Row> makeRows() {
  std::vector<Row> rows;

  // Nodes: loops of passes of several shapes. The nodes charged for a pass:
  // the condition (3), the step (1), the pass (two) and its body block (1),
  // and the body's own; a repeat's statement, trial and passes are charged
  // as passes of a repeat each, beside its own two nodes.
  rows.push_back(nodeRow("empty_pass", "", "", 7));
  rows.push_back(nodeRow("increment", "cvar x = 0;\n", "x++;", 9));
  rows.push_back(nodeRow("assign_sum", "cvar x = 0;\n", "x = x + 1;", 12));
  rows.push_back(nodeRow("arithmetic", "cvar x = 0;\n", "x = (x * 3 + 7) % 1000 - (x / 2);", 20));
  rows.push_back(nodeRow("if_else", "cvar x = 0;\n", "if (i % 2 == 0) { x = x + 1; } else { x = x - 1; }", 23));
  rows.push_back(nodeRow("empty_repeat", "", "repeat (3) { }",
                         9 + 5 * static_cast<double>(prices::repeatPass) / static_cast<double>(prices::node)));
  // A user function call is charged as some nodes more than it evaluates.
  rows.push_back(nodeRow("call", "cvar f(cvar a) { return a + 1; }\ncvar x = 0;\n", "x = f(x);",
                         15 + static_cast<double>(prices::nodesPerCall)));
  rows.push_back(nodeRow("short_string", "string s;\n", "s = \"ab\";", 10));

  // Characters copied by joins. Prepending P characters copies the string so
  // far: P N (N + 1) / 2 characters in N passes. Strings of up to 800 KB
  // and up to 1 MB (the longest a join may make) made of pieces of 200 and
  // of 2,000 characters.
  for (const auto& [piece, passes] : {std::pair{200L, 2000L}, std::pair{2000L, 250L}}) {
    const std::string text = repeated('c', static_cast<std::size_t>(piece));
    auto prepend = [&](long n) {
      return Program{unrolled("string s = \"\";\n", n, "s = \"" + text + "\" + s;"),
                     static_cast<double>(piece) * static_cast<double>(n) * static_cast<double>(n + 1) / 2};
    };
    rows.push_back(pairRow("characterJoined/prepend_" + to_string(piece), prepend(passes), prepend(2 * passes),
                           static_cast<double>(prices::characterJoined), 5));
  }
  // A string of 1 MiB (made by twenty doublings) assigned at every pass; the
  // units are the characters the assignments would copy if they copied (they
  // share the text, and are not charged).
  {
    const std::string mebibyte = "string s = \"a\";\ncvar k;\nfor (k = 0; k < 20; k++) { s = s + s; }\n";
    auto assign = [&](long n) {
      return Program{unrolled(mebibyte, n, "string t = s;"), static_cast<double>(n) * (1 << 20)};
    };
    rows.push_back(pairRow("characterCopied/assign_1MiB", assign(2000), assign(6000), 0));
  }

  // A long name, used once a pass (one lookup charged a pass, two made):
  // names that fit the processor's caches, and names that do not.
  for (const auto& [suffix, shorter, longer] :
       {std::tuple{"", 10000L, 100000L}, std::tuple{"_beyond_cache", 200000L, 400000L}}) {
    auto name = [](long length) {
      const std::string n = repeated('n', static_cast<std::size_t>(length));
      return Program{unrolled("cvar " + n + " = 0;\n", 1000, n + "++;"), 1000.0 * static_cast<double>(length)};
    };
    rows.push_back(pairRow(std::string("nameCharacter/increment") + suffix, name(shorter), name(longer),
                           static_cast<double>(prices::nameCharacter)));
  }
  // A string literal evaluated at every pass: its value shares the text made
  // once, and the expression's text, copied on the way up, is charged as
  // three times its characters copied.
  {
    auto literal = [](long length) {
      return Program{
          unrolled("string s;\n", 131072, "s = \"" + repeated('b', static_cast<std::size_t>(length)) + "\";"),
          131072.0 * static_cast<double>(length)};
    };
    rows.push_back(pairRow("characterCopied/string_literal", literal(1000), literal(3000),
                           3.0 * static_cast<double>(prices::characterCopied)));
  }

  // Errors, each against a statement of as many nodes that reports none.
  rows.push_back(errorRow("division_by_zero", "y = 1 / 0;", "y = 1 / 1;", "division by zero", 16));
  rows.push_back(errorRow("builtin_argument", "y = sqrt(\"a\");", "y = sqrt(4);",
                          "function 'sqrt' expects only const arguments", 44));
  rows.push_back(
      errorRow("unknown_variable", "undefinedName = 1;", "y = 1;", "tried to access unknown variable", 48));
  rows.push_back(errorRow("generator_argument", "y = ones(-1);", "y = abs(-1);",
                          "argument 1 (length) of ones must be positive", 44));
  // The characters of an error's text: the name of a missing wave, 100 and
  // 2,100 characters long, against the same literal assigned to a string.
  {
    const long count = 1000;
    auto statement = [](const char* head, long length) {
      return std::string(head) + "\"" + repeated('m', static_cast<std::size_t>(length)) + "\");";
    };
    const std::string declarations = "cvar y = 0;\nstring t;\n";
    Row row;
    row.name = "errorCharacter/missing_wave_name";
    row.device = "OSKA";
    row.small = {lines(declarations, count, statement("playWave(", 100)), 100.0 * count};
    row.large = {lines(declarations, count, statement("playWave(", 2100)), 2100.0 * count};
    row.control = std::pair{Program{lines(declarations, count, statement("t = (", 100)), 100.0 * count},
                            Program{lines(declarations, count, statement("t = (", 2100)), 2100.0 * count}};
    row.pricePs = static_cast<double>(prices::errorCharacter);
    row.failure = "does not exist";
    row.compiles = 5;
    rows.push_back(row);
  }

  // Plain samples: the whole compile of one wave of ones; and of a wave of
  // blackman(), whose two cosines a sample make it the dearest of the
  // generators with ordinary arguments: the price of a plain sample and the
  // price of its math calls together against the whole cost.
  for (const auto& [name, pattern, calls] :
       {std::tuple{"ones", "ones(N)", 0.0}, std::tuple{"blackman", "blackman(N, 1.0, 0.16)", 2.0}}) {
    auto wave = [&](long n) { return Program{"wave w = " + call(pattern, n) + ";\n", static_cast<double>(n)}; };
    rows.push_back(pairRow("plainSample/" + std::string(name), wave(10000000), wave(40000000),
                           static_cast<double>(prices::plainSample) + mathPrice(calls, 0)));
  }

  // Generators that take sines, cosines or exponentials, with ordinary
  // arguments and with arguments past the fast reduction: the math calls a
  // sample takes, how many of them are slow, and its exponentials (priced
  // apart). The noise takes a logarithm and a square root for every two
  // samples, and is charged two calls a sample. N stands for the length, M
  // for half of it, S for an eighth.
  const std::vector<std::tuple<const char*, const char*, double, double, double>> generators = {
      {"sine", "sine(N, 1.0, 0, 10)", 1, 0, 0},
      {"sine_1e200_periods", "sine(N, 1.0, 0, 1e200)", 1, 1, 0},
      {"sine_phase_1e300", "sine(N, 1.0, 1e300, 1)", 1, 1, 0},
      {"sine_phase_1e9", "sine(N, 1.0, 1e9, 1)", 1, 1, 0},
      {"cosine", "cosine(N, 1.0, 0, 10)", 1, 0, 0},
      {"cosine_phase_1e300", "cosine(N, 1.0, 1e300, 1)", 1, 1, 0},
      {"chirp", "chirp(N, 1.0, 0.001, 0.01)", 1, 0, 0},
      {"chirp_1e12", "chirp(N, 1.0, 1e10, 1e12)", 1, 1, 0},
      {"sinc", "sinc(N, 1.0, M, 10)", 1, 0, 0},
      {"sinc_beta_1e10", "sinc(N, 1.0, M, 1e10)", 1, 1, 0},
      {"rrc", "rrc(N, 1.0, M, 0.5)", 2, 0, 0},
      {"rrc_width_1e6", "rrc(N, 1.0, M, 0.5, 1e6)", 2, 2, 0},
      {"rrc_position_1e12", "rrc(N, 1.0, 1e12, 0.5)", 2, 2, 0},
      {"gauss", "gauss(N, 1.0, M, S)", 0, 0, 1},
      {"gauss_narrow", "gauss(N, 1.0, M, 10)", 0, 0, 1},
      {"drag", "drag(N, 1.0, M, S)", 0, 0, 1},
      {"blackman", "blackman(N, 1.0, 0.16)", 2, 0, 0},
      {"hamming", "hamming(N)", 1, 0, 0},
      {"hann", "hann(N)", 1, 0, 0},
      {"randomGauss", "randomGauss(N, 1.0, 0, 0.1)", 2, 0, 0},
  };
  for (const auto& [name, pattern, calls, slowCalls, exponentials] : generators) {
    rows.push_back(generatorRow(name, pattern, calls, slowCalls, exponentials));
  }

  // Filter multiply-adds: 32,768 coefficients over 32,768 and 65,536
  // samples; the second adds 32,768 full outputs of 32,768 multiply-adds.
  {
    auto filter = [](long samples) {
      return Program{"wave b = ones(32768) * 0.00001;\nwave a = vect(1);\nwave x = ones(" + to_string(samples) +
                         ");\nwave y = filter(b, a, x);\n",
                     32768.0 * static_cast<double>(samples)};
    };
    rows.push_back(pairRow("filterMultiplyAdd/fir_32768", filter(32768), filter(65536),
                           static_cast<double>(prices::filterMultiplyAdd)));
  }

  // Instruction entries: a pass adding to a run-time register makes three
  // entries, each charged once when it is made; the control pass adds to a
  // compile-time variable instead. The marginal cost holds all the
  // entries' later work too (planning, the optimiser, the image). On the
  // core with the largest instruction memory.
  auto registerAdds = [](const char* kind, long passes) {
    return Program{unrolled(std::string(kind) + " a = 0;\n", passes, "a = a + 1;"), 3.0 * static_cast<double>(passes)};
  };
  {
    Row row;
    row.name = "entryMade/register_add";
    row.device = "KIRURB8";
    row.small = registerAdds("var", 8000);
    row.large = registerAdds("var", 24000);
    row.control = std::pair{registerAdds("cvar", 8000), registerAdds("cvar", 24000)};
    row.pricePs = static_cast<double>(prices::entryMade);
    row.compiles = 5;
    rows.push_back(row);
  }
  return rows;
}

const std::vector<Row>& rows() {
  static const std::vector<Row> all = makeRows();
  return all;
}

// `--print-program=NAME`: the programs of the rows whose name starts so.
int printPrograms(const char* prefix) {
  int printed = 0;
  for (const Row& row : rows()) {
    if (row.name.rfind(prefix, 0) != 0) continue;
    auto print = [&](const char* which, const Program& program) {
      std::printf("// %s %s on %s (%.0f units)\n%s\n", row.name.c_str(), which, row.device.c_str(), program.units,
                  program.text.c_str());
    };
    print("small", row.small);
    print("large", row.large);
    if (row.control) {
      print("control small", row.control->first);
      print("control large", row.control->second);
    }
    ++printed;
  }
  if (printed == 0) std::fprintf(stderr, "no row %s\n", prefix);
  return printed == 0 ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* const flag = "--print-program=";
  if (argc == 2 && std::strncmp(argv[1], flag, std::strlen(flag)) == 0) {
    return printPrograms(argv[1] + std::strlen(flag));
  }
  // As the Python module does on import, so that both measure the same heap.
  vexor::HeapTuning::keepFreedMemoryForReuse();
  for (const Row& row : rows()) {
    benchmark::RegisterBenchmark(row.name.c_str(), measure, row)
        ->UseManualTime()
        ->Iterations(row.compiles)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
