#pragma once
// Small programs compiled for the control-flow and user-function tests.

#include "CompilerFixture.h"

#include "ir/Node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexor::testing {

inline const char* const noException = "<no exception>";
inline const char* const evaluationFailed = "Compiler error while evaluating sequence";

struct Outcome {
  std::string error;  // the compile's CompilerException, or noException
  std::vector<std::string> listing;
  std::vector<std::string> messages;
};

// Compiles without optimisation, so labels and registers stay as emitted.
inline Outcome compileRaw(const std::string& program) {
  AWGCompilerConfig config = moduleConfig(AwgDeviceType::MusaroSg);
  config.optimizerPasses = 0;
  CompilerSetup setup(config);
  Outcome outcome;
  try {
    outcome.listing = listing(setup.compiler->compile(program).first);
    outcome.error = noException;
  } catch (const CompilerException& e) {
    outcome.error = e.what();
  }
  outcome.messages = messageTexts(*setup.compiler);
  return outcome;
}

// A program, the compile's outcome and its messages ("type line text").
struct Case {
  const char* program;
  const char* error;
  std::vector<std::string> messages;
};

template <std::size_t N>
void expectOutcomes(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    const Outcome outcome = compileRaw(c.program);
    EXPECT_EQ(outcome.error, c.error) << c.program;
    EXPECT_EQ(outcome.messages, c.messages) << c.program;
  }
}

}  // namespace vexor::testing
