// Parsing speed of the Kadl front end on programs of the shape users write:
// declarations, arithmetic, conditionals and loops, repeated to N statements.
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

}  // namespace
