#pragma once
// The mathematical functions a Kadl program may call on compile-time values:
// one-argument functions and functions of a list of values, all over doubles.

#include "foundation/ComponentException.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vexor {

VX_COMPONENT_EXCEPTION(MathCompilerException, "MathCompiler Exception");

class MathCompiler {
 public:
  using UnaryFunction = std::function<double(double)>;
  using ListFunction = std::function<double(const std::vector<double>&)>;

  MathCompiler();

  // Whether name is callable with count arguments; anyCount ignores the count.
  bool functionExists(const std::string& name, std::size_t count, bool anyCount) const;
  // Throws MathCompilerException for an unknown name (message 215), a wrong
  // argument count (136, or 137 for "pow") and an argument outside a
  // function's domain (135).
  double call(const std::string& name, const std::vector<double>& values) const;

 private:
  std::map<std::string, UnaryFunction> unaryFunctions_;
  std::map<std::string, ListFunction> listFunctions_;
};

}  // namespace vexor
