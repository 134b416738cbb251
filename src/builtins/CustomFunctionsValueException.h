#pragma once

#include "foundation/ComponentException.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace vexor {

// A built-in call refused for the value of one argument. The index counts
// the call's own arguments from 0; `noArgument` names none of them (an error
// about the called name itself). The code generator fills in the variable
// that carried the value before it reports the error.
class CustomFunctionsValueException : public ComponentException {
 public:
  static constexpr uint64_t noArgument = std::numeric_limits<uint64_t>::max();

  CustomFunctionsValueException(std::string message, uint64_t argumentIndex) noexcept
      : ComponentException(std::move(message), "CustomFunctions Exception"),
        argumentIndex(argumentIndex) {}

  uint64_t getArgumentIndex() const { return argumentIndex; }
  std::string getVarName() const { return varName; }
  void setVarName(std::string name) { varName = std::move(name); }

 private:
  uint64_t argumentIndex;
  std::string varName;
};

}  // namespace vexor
