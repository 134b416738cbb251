/*
 * Tests the Python binding that makeKadlCompiler defines in a module. With forwarding off, it
 * defines only the named function. With forwarding on, it also defines the module's own function
 * under an underscore name, and the named wrapper carries the same parameters plus a note in its
 * docstring. The wrapper replaces any earlier function of its name. One test refuses each heap
 * block of a call in turn and expects the image or a memory error, with the next call unchanged.
 * The last test checks which installed versions count as compatible.
 */
#include "pymodule/PyCompileKadl.h"

#include "foundation/HeapCounter.h"

#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

namespace py = pybind11;

namespace vexor {
namespace {

// A fresh module object, not entered in sys.modules, so functions defined by one test are never
// seen by another.
py::module_ emptyModule() {
  return py::module_::import("types").attr("ModuleType")("probe").cast<py::module_>();
}

std::string docOf(const py::module_& module, const char* name) {
  return module.attr(name).attr("__doc__").cast<std::string>();
}

// Compared verbatim with the wrapper's docstring, so any change to the note's wording must be made
// here as well.
constexpr const char* note =
    "\n"
    "Note:\n"
    "    The same function is available in the `vexor-kadl-compiler`\n"
    "    package. `vexor.core.compile_kadl` will forward the call to\n"
    "    `vexor.kadl_compiler.compile_kadl` if a compatible version of\n"
    "    this package is installed. A version is compatible if major and\n"
    "    minor package versions match, and the revision of\n"
    "    `vexor-kadl-compiler` is greater or equal to the revision of\n"
    "    `vexor-core`. A warning will be issued if the versions do not\n"
    "    match.\n";

TEST(PyCompileKadlTest, ForwardingDefinesTheOwnFunctionUnderAnUnderscoreAndTheWrapper) {
  py::module_ plain = emptyModule();
  makeKadlCompiler(plain, "compile_kadl", false);
  EXPECT_TRUE(py::hasattr(plain, "compile_kadl"));
  EXPECT_FALSE(py::hasattr(plain, "_compile_kadl"));
  EXPECT_EQ(docOf(plain, "compile_kadl").find("Note:"), std::string::npos);

  py::module_ forwarding = emptyModule();
  makeKadlCompiler(forwarding, "compile_kadl", true);
  ASSERT_TRUE(py::hasattr(forwarding, "_compile_kadl"));
  ASSERT_TRUE(py::hasattr(forwarding, "compile_kadl"));
  EXPECT_FALSE(forwarding.attr("_compile_kadl").is(forwarding.attr("compile_kadl")));
  EXPECT_EQ(forwarding.attr("_compile_kadl").attr("__name__").cast<std::string>(), "_compile_kadl");
  EXPECT_EQ(forwarding.attr("compile_kadl").attr("__name__").cast<std::string>(), "compile_kadl");

  // Behind the signature line: the docstring, then the note.
  const std::string own = docOf(forwarding, "_compile_kadl");
  const std::string wrapper = docOf(forwarding, "compile_kadl");
  const std::string docEnd = "    dictionary with compiler output.\n";
  // Skips the signature line up to the first blank line, keeping the docstring whose end docEnd
  // marks; the note is expected right after that line.
  std::string expected = own.substr(own.find("\n\n"));
  ASSERT_NE(expected.find(docEnd), std::string::npos);
  expected.insert(expected.find(docEnd) + docEnd.size(), note);
  EXPECT_EQ(wrapper.substr(wrapper.find("\n\n")), expected);
  EXPECT_EQ(own.find("Note:"), std::string::npos);
  // The same parameters; only the result type differs.
  EXPECT_EQ(wrapper.substr(0, wrapper.find(") -> ")),
            "compile_kadl(code: str, devtype: str, options: object = '', index: int = 0, **kwargs");
  // Starting at 1 drops the leading underscore, so "_compile_kadl(code: ..." must match the
  // wrapper's "compile_kadl(code: ..." exactly up to the result type.
  EXPECT_EQ(own.substr(1, own.find(") -> ") - 1), wrapper.substr(0, wrapper.find(") -> ")));
}

// An earlier function of that name is replaced, not given an overload that
// would still answer the calls the wrapper refuses.
TEST(PyCompileKadlTest, TheWrapperReplacesAFunctionOfItsName) {
  py::module_ module = emptyModule();
  // A function that takes no arguments and returns 7: if the wrapper were added as an overload,
  // the call below would return 7 instead of raising TypeError.
  module.def("compile_kadl", [] { return 7; });
  makeKadlCompiler(module, "compile_kadl", true);
  EXPECT_NE(docOf(module, "compile_kadl").find(note), std::string::npos);
  try {
    module.attr("compile_kadl")();
    ADD_FAILURE() << "a call without arguments was answered";
  } catch (const py::error_already_set& e) {
    EXPECT_TRUE(e.matches(PyExc_TypeError)) << e.what();
  }
}

// Memory may run out at any block the module's code asks for while a call
// is bound, its arguments converted and its program compiled: each is
// refused in turn, as the memory limit (or, for a library's, the system)
// refuses one. Every call ends in the image or in the module's memory
// error, and the next call gives the image the first one gave.
TEST(PyCompileKadlTest, EveryBlockOfACallRefusedEndsInTheMemoryError) {
  py::module_ module = emptyModule();
  makeKadlCompiler(module, "compile_kadl", false);
  // The call is Python's: only the module's code asks for blocks in it.
  py::dict scope;
  scope["compile_kadl"] = module.attr("compile_kadl");
  const py::object call = py::eval(
      "lambda: compile_kadl('wave w = gauss(64, 32, 8);\\nrepeat (2) { playWave(1, w); }\\n', 'BELTA8', "
      "['RENA', 'ME'], 0, samplerate=2.0e9, filename='f', extra={'k': (1, '\\u00e9')})[0]",
      scope);
  // A null result means the call left a Python error set; error_already_set takes it so the catch
  // below can match its type. reinterpret_steal owns the new reference the call returned.
  const auto imageOf = [](PyObject* result) {
    if (result == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(result).cast<std::string>();
  };
  const std::string image = imageOf(PyObject_CallNoArgs(call.ptr()));
  std::uint64_t blocks = 0;
  {
    // Used here with 0 to count the blocks one whole call asks for, which gives the range of the
    // loop below.
    std::optional<HeapCounter::FailureTrial> counting(std::in_place, 0);
    PyObject* result = PyObject_CallNoArgs(call.ptr());
    // Ended before the count is read and before imageOf converts the result, so the conversion's
    // own blocks are neither counted nor refused.
    counting.reset();
    blocks = HeapCounter::FailureTrial::blocksAsked();
    EXPECT_EQ(imageOf(result), image);
  }
  // Fewer blocks would mean the counting missed the module's code, and the loop would prove
  // little.
  ASSERT_GT(blocks, 100u);
  const std::string memoryErrors[] = {"compilation stopped: the program holds more than ",
                                      "compilation stopped: the program's syntax tree takes more than ",
                                      "compilation stopped: the system had no more memory to give",
                                      "out of memory: the program needs more memory than the compiler can take"};
  // Trial k refuses the k-th block asked for. For example, with 100 blocks counted, the first
  // through the hundredth block are each refused in a separate call.
  for (std::uint64_t k = 1; k <= blocks; ++k) {
    SCOPED_TRACE(k);
    std::optional<HeapCounter::FailureTrial> trial(std::in_place, k);
    PyObject* result = PyObject_CallNoArgs(call.ptr());
    trial.reset();
    try {
      const std::string made = imageOf(result);
      EXPECT_TRUE(HeapCounter::FailureTrial::refusedWithoutThrowing());
      EXPECT_EQ(made, image);
    } catch (const py::error_already_set& e) {
      const std::string text = e.what();
      // A refusal reaches Python either as MemoryError or as the module's error with one of these
      // texts. The first two prefixes stop before the figure that follows them.
      const bool memory = e.matches(PyExc_MemoryError) ||
                          std::any_of(std::begin(memoryErrors), std::end(memoryErrors),
                                      [&](const std::string& error) { return text.find(error) != std::string::npos; });
      EXPECT_TRUE(memory) << text;
    }
    // A call made with no trial must give the first image again, so a refused block leaves nothing
    // behind that changes later calls.
    EXPECT_EQ(imageOf(PyObject_CallNoArgs(call.ptr())), image);
  }
}

TEST(PyCompileKadlTest, CompatibleVersions) {
  // With 26.12.5 as the own version: 26.12.6 passes because only the revision is higher, 26.12.4
  // fails on a lower revision, and 26.13.0 fails because the minor version differs.
  const CalVer own(26, 12, 5);
  struct Case {
    CalVer installed;
    bool compatible;
  };
  for (const Case& c : {Case{{26, 12, 5}, true}, Case{{26, 12, 6}, true}, Case{{26, 12, 4}, false},
                        Case{{26, 11, 9}, false}, Case{{26, 13, 0}, false}, Case{{27, 12, 5}, false},
                        Case{{25, 12, 9}, false}, Case{{0, 0, 0}, false}}) {
    EXPECT_EQ(isCompatibleVersion(c.installed, own), c.compatible) << c.installed;
  }
}

}  // namespace
}  // namespace vexor
