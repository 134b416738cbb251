#pragma once
// The Python face of the native compile entry: `compile_kadl` with its
// arguments turned into a native request, the interpreter lock released
// while the request runs, and the result and the failures turned back into
// Python objects.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vexor {

// The options argument as one text, when it is one: nothing for an object
// with a non-zero `ndim` (an array is iterated instead) or one that is no
// Python text or bytes. An `ndim` that is no integer raises the cast error.
std::optional<std::string> tryCastText(pybind11::handle object);

// `compile_kadl(code, devtype, options, index, **kwargs)`: returns the tuple
// (image bytes, {"messages": report, "maxelfsize": size}).
pybind11::tuple pyCompileKadl(const std::string& code, const std::string& devtype,
                              const pybind11::object& options, std::uint64_t index,
                              const pybind11::kwargs& kwargs);

// Defines the compile function on the module under `name`, with its
// parameters, defaults and docstring.
void makeKadlCompiler(pybind11::module_& module, const char* name);

}  // namespace vexor
