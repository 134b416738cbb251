#pragma once
// A compiler for one core kind as the driver sets it up: the configuration
// the module entry fills, the core's constants and a fresh front wavetable.

#include "codegen/Compiler.h"
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/CompilerException.h"
#include "eval/Resources.h"
#include "frontend/Expression.h"
#include "ir/Listing.h"
#include "waveforms/WavetableFront.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vexor::testing {

// The configuration the module entry fills for a core kind.
AWGCompilerConfig moduleConfig(AwgDeviceType kind);

struct CompilerSetup {
  explicit CompilerSetup(AwgDeviceType kind);
  explicit CompilerSetup(const AWGCompilerConfig& configuration);

  AWGCompilerConfig config;
  DeviceConstants constants;
  std::shared_ptr<WavetableFront> wavetable;
  std::unique_ptr<Compiler> compiler;
};

// The text of the CompilerException that compiling `source` throws, or
// "<no exception>".
std::string compileError(Compiler& compiler, const std::string& source);

// "type line text" for each recorded message.
std::vector<std::string> messageTexts(const Compiler& compiler);

// The budget's refusal among the recorded messages, or "<none>".
std::string budgetRefusal(const Compiler& compiler);

// Compiles the program and gives the budget's refusal, or "" where it
// compiled; a compile that fails for another cause, or a refusal that let
// the compile go on, fails the test.
std::string budgetOutcome(Compiler& compiler, const std::string& program);

// What compiling a program on a fresh compiler of the core kind gives.
struct CompileOutcome {
  std::string error;  // the compile's CompilerException, or "<no exception>"
  std::vector<std::string> messages;
};
CompileOutcome compileOn(AwgDeviceType kind, const std::string& program);

}  // namespace vexor::testing

namespace vexor::testing {

// A static scope with the predefined constants of the setup's core kind and
// a global scope under it, as compile makes them.
std::shared_ptr<Resources> globalScope(const CompilerSetup& setup);

// A compiler with the run-time vars x in R1 and y in R2 declared in its
// global scope; `run` evaluates a program there.
struct VarsXY {
  VarsXY();
  Compiler::EvalPtr run(const std::string& program);

  CompilerSetup setup{AwgDeviceType::MusaroSg};
  Compiler& compiler = *setup.compiler;
  std::shared_ptr<Resources> global = globalScope(setup);
};

// A syntax-tree node of the kind, line and children.
std::shared_ptr<Expression> treeNode(EOperationType kind, int line,
                                     std::vector<std::shared_ptr<Expression>> children = {});

// A program of `depth` blocks nested in one another, each holding two
// declarations and the next block.
std::string nestedBlocks(int depth);

}  // namespace vexor::testing
