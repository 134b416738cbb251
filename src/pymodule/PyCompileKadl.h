#pragma once
// The Python face of the native compile entry: `compile_kadl` with its
// arguments turned into a native request, the interpreter lock released
// while the request runs, and the result and the failures turned back into
// Python objects.

#include "foundation/CalVer.h"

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
// parameters, defaults and docstring. With `forward`, the function is
// defined as "_" + `name`, and `name` becomes a wrapper with the same
// parameters that calls the host's `vexor.kadl_compiler.<name>` when a
// compatible version of it is installed, and this module's function
// otherwise (with a UserWarning for an incompatible one). The module itself
// never forwards.
void makeKadlCompiler(pybind11::module_& module, const char* name, bool forward);

// Whether an installed host compiler of version `installed` may serve the
// calls of a build of version `own`: same year and month, and a build at
// least as new.
bool isCompatibleVersion(const CalVer& installed, const CalVer& own);

}  // namespace vexor
