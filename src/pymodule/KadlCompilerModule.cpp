// The module entry of _kadl_compiler. The binding layer's entry refuses an
// interpreter other than the 3.12 the module was built for ("Python version
// mismatch: ...") and turns a failure while the module is set up into an
// ImportError.
#include "foundation/HeapTuning.h"
#include "foundation/TessoraVersion.h"
#include "pymodule/PyCompileKadl.h"

#include <string>

PYBIND11_MODULE(_kadl_compiler, module) {
  module.doc() = "Vexor Tessora Kadl Compiler.";
  module.attr("__version__") = std::string(vexor::TessoraVersion::fullVersion);
  module.attr("__commit_hash__") = std::string(vexor::TessoraVersion::commitHash);
  vexor::makeKadlCompiler(module, "compile_kadl", false);
  // Users compile in a loop: keep what one compile frees for the next.
  vexor::HeapTuning::keepFreedMemoryForReuse();
}
