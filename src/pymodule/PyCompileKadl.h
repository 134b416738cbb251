#pragma once
// The Python face of the native compile entry: `compile_kadl` with its
// arguments turned into a native request, the interpreter lock released
// while the request runs, and the result and the failures turned back into
// Python objects.

#include "foundation/CalVer.h"
#include "pymodule/KeywordPairs.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

namespace vexor {

class TextArgument;

// `compile_kadl(code, devtype, options, index, **kwargs)`: returns the tuple
// (image bytes, {"messages": report, "maxelfsize": size}). The texts are
// converted inside the request's budget, refused before they are made when
// they would pass its limits.
pybind11::tuple pyCompileKadl(const TextArgument& code, const TextArgument& devtype,
                              const pybind11::object& options, std::uint64_t index,
                              const KeywordPairs& kwargs);

// Defines the compile function on the module under `name`, with its
// parameters, defaults and docstring; the function binds its arguments
// itself (CompileArguments), and refuses a call the binding layer would
// refuse with the binding layer's TypeError. With `forward`, the function is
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
