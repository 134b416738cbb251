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

namespace vexor {

using namespace builtin;

// generate(name, arguments...). A parameter of a function whose body is only
// being checked has no value yet: the call then stands for a wave without
// running anything.
CustomFunctions::EvalPtr CustomFunctions::generate(const Arguments& args, const ScopePtr&) {
  if (args.empty() || args[0].varType != VarType::eSTRING) {
    VX_THROW(CustomFunctionsException(errMsg[ErrorMessageT::generateExpectsStringFirst]));
  }
  const std::string name = args[0].value.toString();
  if (args.size() == 1) refuse(ErrorMessageT::functionCalledWithoutArguments, name);
  WaveformGenerator::Arguments values;
  values.reserve(args.size() - 1);
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].varType == VarType::eVAR) refuse(ErrorMessageT::varArgumentsNotAllowed, name);
    if (args[i].subType == VarSubType::eARG) {
      auto result = EvalResults::make();
      result->setValue(VarType::eWAVE, VarSubType::eARG, Value(""));
      return result;
    }
    values.push_back(args[i].value);
  }
  // The generator counts the name as position 0, as this argument list does.
  try {
    return waveformGenerator->eval(name, values);
  } catch (const WaveformGeneratorValueException& e) {
    VX_THROW(CustomFunctionsValueException(e.what(), e.argumentIndex));
  } catch (const WaveformGeneratorException& e) {
    VX_THROW(CustomFunctionsException(e.what()));
  }
}

// A refused argument is named by its index among the call's own arguments;
// the name that was put in front of them has no such index.
CustomFunctions::EvalPtr CustomFunctions::generateWaveform(const std::string& name,
                                                           const Arguments& arguments,
                                                           const ScopePtr& scope) {
  Arguments withName;
  withName.reserve(arguments.size() + 1);
  withName.push_back(EvalResultValue{VarType::eSTRING, VarSubType::eNONE, Value(name), AsmRegister()});
  withName.insert(withName.end(), arguments.begin(), arguments.end());
  try {
    return generate(withName, scope);
  } catch (const CustomFunctionsValueException& e) {
    const uint64_t index = e.getArgumentIndex();
    const bool namesArgument = index != 0 && index != CustomFunctionsValueException::noArgument;
    VX_THROW(CustomFunctionsValueException(
        e.what(), namesArgument ? index - 1 : CustomFunctionsValueException::noArgument));
  }
}

}  // namespace vexor
