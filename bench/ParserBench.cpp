// Parsing speed of the Kadl front end on programs of the shape users write:
// declarations, arithmetic, conditionals and loops, repeated to N statements;
// and scanning speed on one long line of escaped quotes that never closes,
// which must grow linearly with the line.
#include "frontend/Expression.h"
#include "frontend/KadlParser.h"
#include "frontend/KadlParserContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

std::string program(int statements) {
  std::string text;
  text.reserve(static_cast<std::size_t>(statements) * 40);
  for (int i = 0; i < statements; i += 5) {
    std::string n = std::to_string(i);
    text += "var a" + n + " = " + n + ";\n";
    text += "a" + n + " = a" + n + " * 3 + 7 - (a" + n + " >> 1);\n";
    text += "if (a" + n + " > 10) { a" + n + " = 0; } else { a" + n + " += 1; }\n";
    text += "for (i = 0; i < 4; i++) { a" + n + " = a" + n + " + i; }\n";
    text += "while (a" + n + " < 100) { a" + n + " *= 2; }\n";
  }
  return text;
}

void BM_Parse(benchmark::State& state) {
  const std::string text = program(static_cast<int>(state.range(0)));
  vexor::KadlParserContext context;
  for (auto _ : state) {
    context.reset();
    std::shared_ptr<vexor::Expression> root;
    int result = vexor::parseKadl(context, text, root);
    if (result != 0) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Parse)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity();

// One line: a quote of the given kind, then `count` escaped quotes of that
// kind, no closing quote.
std::string escapedQuotes(char quote, int64_t count) {
  std::string text(1, quote);
  text.reserve(static_cast<std::size_t>(2 * count + 1));
  for (int64_t i = 0; i < count; ++i) {
    text += '\\';
    text += quote;
  }
  return text;
}

void BM_ScanEscapedQuotes(benchmark::State& state) {
  const std::string text = escapedQuotes(state.range(1) != 0 ? '\'' : '"', state.range(0));
  vexor::KadlParserContext context;
  int64_t errors = 0;
  context.setErrorCallback([&errors](int, const std::string&) { ++errors; });
  for (auto _ : state) {
    context.reset();
    std::shared_ptr<vexor::Expression> root;
    benchmark::DoNotOptimize(vexor::parseKadl(context, text, root));
  }
  state.SetComplexityN(static_cast<int64_t>(text.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["errors"] = static_cast<double>(errors) / static_cast<double>(state.iterations());
}
// Lines of 200 kB, 2 MB and 10 MB, with double and with single quotes.
BENCHMARK(BM_ScanEscapedQuotes)
    ->ArgsProduct({{100000, 1000000, 5000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
