/*
 * Builds compilers the way the driver does for a given core kind: a configuration, the core's
 * constants, a wavetable and a compiler that shares it. Helpers run a compile and turn its thrown
 * text and recorded messages into strings tests can compare. They also give a global scope over
 * freshly initialised static resources and build syntax-tree nodes and nested-block programs.
 * Tests combine these with evaluate or compile calls on the built compiler.
 */
#include "CompilerFixture.h"

#include "eval/GlobalResources.h"
#include "eval/StaticResources.h"
#include "frontend/Expression.h"
#include "ir/Node.h"

namespace vexor::testing {

// Only three kinds get FIFO allocation, and of those only Kaltor also runs in FIFO mode. Memory
// offsets differ by kind, and every kind not listed gets 0.
AWGCompilerConfig moduleConfig(AwgDeviceType kind) {
  AWGCompilerConfig config;
  config.deviceType = kind;
  const bool fifoKind = kind == AwgDeviceType::Kaltor || kind == AwgDeviceType::MusaroSg ||
                        kind == AwgDeviceType::MusaroSgNx;
  config.fifoAllocation = fifoKind;
  config.fifoMode = kind == AwgDeviceType::Kaltor;
  switch (kind) {
    case AwgDeviceType::Doravi:
    case AwgDeviceType::Pinvel:
      config.memoryOffset = 0xD0000000;
      break;
    case AwgDeviceType::Kaltor:
      config.memoryOffset = 0x80000000;
      break;
    default:
      config.memoryOffset = 0;
  }
  return config;
}

CompilerSetup::CompilerSetup(AwgDeviceType kind) : CompilerSetup(moduleConfig(kind)) {}

// The members are declared in the order config, constants, wavetable, compiler. The wavetable
// reads the memory offset and constants, and the compiler reads all three, so this order has to
// hold.
CompilerSetup::CompilerSetup(const AWGCompilerConfig& configuration)
    : config(configuration), constants(getDeviceConstants(configuration.deviceType)) {
  wavetable = std::make_shared<WavetableFront>(constants, config.memoryOffset, 0,
                                               boost::filesystem::path());
  compiler = std::make_unique<Compiler>(config, constants, wavetable);
}

std::string compileError(Compiler& compiler, const std::string& source) {
  try {
    compiler.compile(source);
  } catch (const CompilerException& e) {
    return e.what();
  }
  return "<no exception>";
}

// A recorded refusal must come with a thrown error. Without a refusal, the compile must succeed,
// and the messages are printed if it did not.
std::string budgetOutcome(Compiler& compiler, const std::string& program) {
  const std::string error = compileError(compiler, program);
  const std::string refusal = budgetRefusal(compiler);
  if (refusal == "<none>") {
    EXPECT_EQ(error, "<no exception>") << program << ::testing::PrintToString(messageTexts(compiler));
    return "";
  }
  EXPECT_NE(error, "<no exception>") << program;
  return refusal;
}

std::vector<std::string> messageTexts(const Compiler& compiler) {
  std::vector<std::string> texts;
  for (const CompilerMessage& m : compiler.getCompileMessages()) {
    texts.push_back(std::to_string(m.type) + " " + std::to_string(m.line) + " " + m.text);
  }
  return texts;
}

std::string budgetRefusal(const Compiler& compiler) {
  for (const CompilerMessage& m : compiler.getCompileMessages()) {
    // `rfind` from position 0 tests only for the prefix.
    if (m.text.rfind("compilation stopped: ", 0) == 0) return m.text;
  }
  return "<none>";
}

CompileOutcome compileOn(AwgDeviceType kind, const std::string& program) {
  CompilerSetup setup(kind);
  CompileOutcome outcome;
  outcome.error = compileError(*setup.compiler, program);
  outcome.messages = messageTexts(*setup.compiler);
  return outcome;
}

std::shared_ptr<Resources> globalScope(const CompilerSetup& setup) {
  // The statics get a callback that ignores every call.
  auto statics = std::make_shared<StaticResources>([](const std::string&) {});
  statics->init(setup.config, setup.constants);
  return std::make_shared<GlobalResources>(statics);
}

VarsXY::VarsXY() {
  // Each name is added and then updated, so both count as already assigned.
  for (const char* name : {"x", "y"}) {
    global->addVar(name, VarSubType::eNONE);
    global->updateVar(name);
  }
}

Compiler::EvalPtr VarsXY::run(const std::string& program) {
  return compiler.evaluate(compiler.parse(program), global);
}

std::shared_ptr<Expression> treeNode(EOperationType kind, int line,
                                     std::vector<std::shared_ptr<Expression>> children) {
  auto node = std::make_shared<Expression>();
  node->kind = kind;
  node->line = line;
  for (auto& child : children) node->children.push_back(std::move(child));
  return node;
}

// For a depth of 2: "var v0; { var v1; var w1; { var v2; var w2;}}".
std::string nestedBlocks(int depth) {
  std::string text = "var v0;";
  for (int i = 1; i <= depth; ++i) {
    text += " { var v" + std::to_string(i) + "; var w" + std::to_string(i) + ";";
  }
  return text + std::string(static_cast<std::size_t>(depth), '}');
}

}  // namespace vexor::testing
