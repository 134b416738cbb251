#pragma once
// The arguments of compile_kadl bound to its parameters, `(code: str,
// devtype: str, options: object = '', index: int = 0, **kwargs)`, by the
// function itself, as the binding layer would bind them: by position, then
// by keyword, then by default, each converted as the binding layer converts
// it; the keywords left over are the settings.
//
// The binding layer words a call it cannot bind as a TypeError that quotes
// every argument whole, written in its dispatcher where nothing catches a
// failure: the quote of a program of half a gigabyte takes gigabytes, and
// ends the process when they are not there (as does a keyword the quote
// cannot encode). The function is registered to take any arguments, so that
// the binding layer never refuses them, and refuses them here with the same
// text, each argument's form cut after a few thousand characters.
//
// The keywords are read once, as owned pairs, before anything runs the
// caller's code (KeywordPairs): the text of a refused call, and the
// settings, are made of those pairs, never of the caller's dictionary.

#include "pymodule/KeywordPairs.h"
#include "pymodule/TextArgument.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

namespace vexor {

struct CompileArguments {
  TextArgument code;
  TextArgument devtype;
  pybind11::object options;
  std::uint64_t index = 0;
  // The keyword arguments that name no parameter.
  KeywordPairs settings;

  // The call's arguments bound; a call that does not bind raises the
  // binding layer's TypeError for the function `name` of the signature
  // `signature(returns)` (a MemoryError when the text finds no memory).
  static CompileArguments bind(const char* name, const char* returns, const pybind11::args& args,
                               const pybind11::kwargs& kwargs);

  // The signature as the binding layer writes it, `(code: str, ...) ->
  // returns`: at the top of the docstring, behind the function's name, and
  // in the TypeError.
  static std::string signature(const char* returns);
};

}  // namespace vexor
