// _kadl_compiler_forwarding: the compile function registered with
// forwarding on, for the Python tests of the forwarding wrapper. The module
// _kadl_compiler registers it with forwarding off, so without this module
// the wrapper could not be reached from Python.
#include "pymodule/PyCompileKadl.h"

PYBIND11_MODULE(_kadl_compiler_forwarding, module) {
  vexor::makeKadlCompiler(module, "compile_kadl", true);
}
