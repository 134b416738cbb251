#pragma once
// The small helpers every group of built-ins needs: refusing a call, telling
// compile-time arguments and parameters apart, the two empty results, and
// reading the program's predefined constants.

#include "builtins/CustomFunctions.h"
#include "builtins/CustomFunctionsException.h"
#include "builtins/CustomFunctionsValueException.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "frontend/Expression.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vexor::builtin {

// Refuses the call with catalogue message `id`, filled in with `args`.
template <typename... Args>
[[noreturn]] void refuse(ErrorMessageT id, Args... args) {
  VX_THROW(CustomFunctionsException(ErrorMessages::format(id, args...)));
}

// Refuses the call for the value of its argument `index` (from 0), so that
// the error can name the variable that carried it.
template <typename... Args>
[[noreturn]] void refuseArgument(uint64_t index, ErrorMessageT id, Args... args) {
  VX_THROW(CustomFunctionsValueException(ErrorMessages::format(id, args...), index));
}

// A value known at compile time: const or cvar.
inline bool isConstant(const EvalResultValue& argument) {
  return argument.varType == VarType::eCONST || argument.varType == VarType::eCVAR;
}

// A number, at compile time or in a register.
inline bool isNumberOrVar(const EvalResultValue& argument) {
  return isConstant(argument) || argument.varType == VarType::eVAR;
}

// A parameter of a function whose body is only checked at its definition: its
// value is a stand-in, so range checks do not apply.
inline bool isParameter(const EvalResultValue& argument) {
  return argument.subType == VarSubType::eARG;
}

// A new result of type void.
inline CustomFunctions::EvalPtr voidResult() { return EvalResults::make(VarType::eVOID); }
// A new result without type or value.
inline CustomFunctions::EvalPtr noValue() { return EvalResults::make(); }

// A predefined constant of the program (trigger masks and indices, data
// types), read through the call's scope. eIN takes the entry's value even
// where a declaration without value hides the constant.
inline Value predefined(Resources& scope, const std::string& name,
                        EDirection direction = EDirection::eOUT) {
  return scope.readConst(name, direction).value;
}

}  // namespace vexor::builtin
