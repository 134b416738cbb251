#pragma once
// A built-in table for one hand-built configuration, with the predefined
// constants of its core kind in scope, as the code generator sets it up for a
// compilation; and the listing of what a call emitted.

#include "builtins/CustomFunctions.h"
#include "builtins/CustomFunctionsException.h"
#include "builtins/CustomFunctionsValueException.h"
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/GlobalResources.h"
#include "eval/StaticResources.h"
#include "ir/Listing.h"
#include "wavegen/WaveformGenerator.h"
#include "waveforms/WavetableFront.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexor::testing {

inline EvalResultValue constant(double value, VarSubType subType = VarSubType::eNONE) {
  return {VarType::eCONST, subType, Value(value), AsmRegister()};
}
inline EvalResultValue cvar(double value) {
  return {VarType::eCVAR, VarSubType::eNONE, Value(value), AsmRegister()};
}
inline EvalResultValue text(const std::string& value) {
  return {VarType::eSTRING, VarSubType::eNONE, Value(value), AsmRegister()};
}
// A run-time value in register `reg`.
inline EvalResultValue var(int reg, VarSubType subType = VarSubType::eNONE) {
  return {VarType::eVAR, subType, Value(), AsmRegister(reg)};
}
inline EvalResultValue wave(const std::string& name) {
  return {VarType::eWAVE, VarSubType::eNONE, Value(name), AsmRegister()};
}

// The listing of a result, one instruction per line without the tab.
inline std::vector<std::string> listingOf(const EvalResults& result) { return listing(result.asmList, bareListing); }

class BuiltinTable {
 public:
  explicit BuiltinTable(AwgDeviceType kind) : BuiltinTable(configFor(kind)) {}

  explicit BuiltinTable(const AWGCompilerConfig& configuration)
      : config(configuration), constants(getDeviceConstants(configuration.deviceType)) {
    wavetable = std::make_shared<WavetableFront>(constants, 0, 0, boost::filesystem::path());
    auto warn = [this](const std::string& t) { warnings.push_back(t); };
    generator = std::make_shared<WaveformGenerator>(wavetable, warn);
    commands = std::make_shared<AsmCommands>(config, wavetable, warn);
    table = std::make_unique<CustomFunctions>(config, constants, wavetable, generator, commands, warn);
    statics = std::make_shared<StaticResources>(warn);
    statics->init(config, constants);
    table->setStaticResources(statics);
    scope = std::make_shared<GlobalResources>(statics);  // registers count from 1 again
  }

  static AWGCompilerConfig configFor(AwgDeviceType kind) {
    AWGCompilerConfig c;
    c.deviceType = kind;
    c.fifoMode = kind == AwgDeviceType::Kaltor;
    return c;
  }

  CustomFunctions::EvalPtr call(const std::string& name, const CustomFunctions::ArgumentList& args = {},
                                bool dryRun = false) {
    return table->call(name, args, scope, {callLine, dryRun});
  }

  std::vector<std::string> listing(const std::string& name,
                                   const CustomFunctions::ArgumentList& args = {}) {
    return listingOf(*call(name, args));
  }

  // "", or the refusal's text, with " @index" for a refused argument.
  std::string failureOf(const std::string& name, const CustomFunctions::ArgumentList& args = {}) {
    return failure([&] { call(name, args); });
  }

  static std::string failure(const std::function<void()>& f) {
    try {
      f();
    } catch (const CustomFunctionsValueException& e) {
      return std::string(e.what()) + " @" + std::to_string(e.getArgumentIndex());
    } catch (const CustomFunctionsException& e) {
      return e.what();
    }
    return "";
  }

  AWGCompilerConfig config;
  DeviceConstants constants;
  std::shared_ptr<WavetableFront> wavetable;
  std::shared_ptr<WaveformGenerator> generator;
  std::shared_ptr<AsmCommands> commands;
  std::unique_ptr<CustomFunctions> table;
  std::vector<std::string> warnings;
  std::shared_ptr<StaticResources> statics;
  std::shared_ptr<Resources> scope;
  int callLine = -1;  // the source line calls are made from; -1: the line being evaluated
};

}  // namespace vexor::testing
