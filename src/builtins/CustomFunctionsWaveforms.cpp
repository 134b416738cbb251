// The waveform-function path: `generate` and any name the table does not
// know otherwise go to the waveform generator.
#include "builtins/CustomFunctions.h"

#include "builtins/BuiltinSupport.h"
#include "builtins/CustomFunctionsException.h"
#include "builtins/CustomFunctionsValueException.h"
#include "eval/EvalResults.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "wavegen/WaveformGenerator.h"
#include "wavegen/WaveformGeneratorException.h"
#include "wavegen/WaveformGeneratorValueException.h"

#include <utility>

namespace vexor {

using namespace builtin;

// generate(name, arguments...).
CustomFunctions::EvalPtr CustomFunctions::generate(const Arguments& args, const ScopePtr&) {
  if (args.empty() || args[0].varType != VarType::eSTRING) {
    VX_THROW(CustomFunctionsException(errMsg[ErrorMessageT::generateExpectsStringFirst]));
  }
  const std::string name = args[0].value.toString();
  return runGenerator(WaveformGenerator::findFunction(name), name, args, 1);
}

CustomFunctions::EvalPtr CustomFunctions::generateWaveform(const std::string& name,
                                                           const Arguments& arguments,
                                                           const ScopePtr&) {
  return runGenerator(WaveformGenerator::findFunction(name), name, arguments, 0);
}

// A parameter of a function whose body is only being checked has no value
// yet: the call then stands for a wave without running anything. The
// generator counts the function's arguments from 1 and names the function
// itself 0, which is an argument of `generate` alone.
CustomFunctions::EvalPtr CustomFunctions::runGenerator(const WaveformGenerator::Registered* function,
                                                       const std::string& name,
                                                       const Arguments& args, std::size_t first) {
  if (args.size() <= first) refuse(ErrorMessageT::functionCalledWithoutArguments, name);
  WaveformGenerator::Arguments values;
  values.reserve(args.size() - first);
  for (std::size_t i = first; i < args.size(); ++i) {
    if (args[i].varType == VarType::eVAR) refuse(ErrorMessageT::varArgumentsNotAllowed, name);
    if (args[i].subType == VarSubType::eARG) {
      auto result = EvalResults::make();
      result->setValue(VarType::eWAVE, VarSubType::eARG, Value(""));
      return result;
    }
    values.push_back(args[i].value);
  }
  try {
    return waveformGenerator->eval(function, name, std::move(values));
  } catch (const WaveformGeneratorValueException& e) {
    const uint64_t position = e.argumentIndex;
    uint64_t index = CustomFunctionsValueException::noArgument;
    if (position != CustomFunctionsValueException::noArgument && position + first != 0) {
      index = position + first - 1;
    }
    VX_THROW(CustomFunctionsValueException(e.what(), index));
  } catch (const WaveformGeneratorException& e) {
    VX_THROW(CustomFunctionsException(e.what()));
  }
}

}  // namespace vexor
