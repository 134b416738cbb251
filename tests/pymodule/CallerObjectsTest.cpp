// The caller's code runs inside the methods of its own objects (a key's
// `__len__`, `__str__`, `__eq__` or `__hash__`, a value's `items()`, the
// options' `__iter__`, an index's `__index__`), and there it may empty the
// very dictionaries and lists the call is reading, freeing what they held.
// Each case below does that, then fills the freed memory with other
// objects; every call must still end in an image or an exception. The test
// program runs the interpreter with its allocator on malloc, so that under
// the sanitizers a read of a freed object is reported.
#include "foundation/CalVer.h"
#include "pymodule/PyCompileKadl.h"

#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <string>

namespace py = pybind11;

namespace vexor {
namespace {

// What the cases may use: `keywords(...)` makes keyword settings that hold
// a marker and a canary beside the values given; `empty(*objects)` clears
// every dictionary that holds the canary beside the marker (the caller's
// keywords, the call's, and any copy made of them) and every list that
// holds one of the objects, then fills the heap with other objects;
// `outcome(call)` is "image" or the name of what the call raised.
constexpr const char* helpers = R"(
import gc
CANARY = ["canary"]

def keywords(**values):
    made = {"marker": 0, "canary": CANARY}
    made.update(values)
    return made

def litter():
    global JUNK
    JUNK = [(i,) for i in range(1000)] + [[i] for i in range(1000)] + [str(i) * 3 for i in range(1000)]

def empty(*objects):
    for holder in gc.get_referrers(CANARY):
        if type(holder) is dict and "marker" in holder:
            holder.clear()
    for obj in objects:
        for holder in gc.get_referrers(obj):
            if isinstance(holder, list):
                holder.clear()
    litter()

def outcome(call):
    try:
        image, extra = call()
        return "image" if isinstance(image, bytes) and image else "empty"
    except Exception as error:
        return type(error).__name__
)";

struct Case {
  const char* name;
  // Sets `outcome` (with `compile_kadl` and the helpers in scope).
  const char* code;
  const char* outcome;
};

const Case cases[] = {
    // The first two as they were found.
    {"a key's __len__ empties the keywords while a refused call is quoted", R"(
class LK(str):
    def __str__(self): return "lk"
    def __len__(self):
        for r in gc.get_referrers(self):
            if type(r) is dict and "marker" in r: r.clear()
        global JUNK; JUNK = [(i,) for i in range(1000)] + [[i] for i in range(1000)]
        return 2
value = [1.5, 2.5]; kw = {LK("zz"): value, "marker": 0}; del value
outcome = outcome(lambda: compile_kadl("setUserReg(0, 1);\n", **kw))
)",
     "TypeError"},
    {"a value's items() empties the keywords while the settings are walked", R"(
class D(dict):
    def items(self):
        for r in gc.get_referrers(self):
            if type(r) is dict and "zzq18" in r: r.clear()
        global JUNK; JUNK = [(i,) for i in range(1000)]
        return super().items()
key = "".join(["zz", "q", "18"]); kw = {key: D(a=1)}; del key
outcome = outcome(lambda: compile_kadl("setUserReg(0, 1);\n", "OSKA", "", 0, **kw))
)",
     "image"},
    {"a value's items() empties the list that holds it while the list is walked", R"(
class Items(dict):
    def items(self):
        empty(self)
        return super().items()
kw = keywords(unknown=[Items(a=[1.5] * 3), [2.5] * 3, "x" * 10, Items(b="\u0101")], other=[3.5])
outcome = outcome(lambda: compile_kadl("setUserReg(0, 1);\n", "OSKA", "", 0, **kw))
)",
     "image"},
    {"a list's __len__ empties it and the keywords while the trace attribute is written", R"(
class Sized(list):
    def __repr__(self): return "sized"
    def __len__(self):
        empty(self)
        return 3
kw = keywords(unknown=[Sized([1, 2]), [2.5], Sized([3])], other=[3.5])
outcome = outcome(lambda: compile_kadl("setUserReg(0, 1);\n", "OSKA", "", 0, **kw))
)",
     "image"},
    {"a key's __len__ empties the keywords while the trace attribute is written", R"(
class Key(str):
    def __repr__(self): return "key"
    def __len__(self):
        empty()
        return 1
kw = keywords(other=[3.5]); kw[Key("zz")] = {"a": [1.5]}
outcome = outcome(lambda: compile_kadl("setUserReg(0, 1);\n", "OSKA", "", 0, **kw))
)",
     "image"},
    {"a key's __str__ empties the keywords while a refused call is quoted", R"(
class Key(str):
    def __str__(self):
        empty()
        return "key"
    def __format__(self, form):
        empty()
        return "key"
kw = keywords(other=[3.5]); kw[Key("zz")] = [1.5]
outcome = outcome(lambda: compile_kadl("setUserReg(0, 1);\n", None, **kw))
)",
     "TypeError"},
    {"a key's __eq__ and __hash__ empty the keywords while the parameters are looked up", R"(
class Key(str):
    def __hash__(self): return hash("index")
    def __eq__(self, other):
        empty()
        return False
kw = keywords(other=[3.5]); kw[Key("zz")] = [1.5]
outcome = outcome(lambda: compile_kadl("setUserReg(0, 1);\n", "OSKA", **kw))
)",
     "image"},
    {"the options' __iter__ empties them and the keywords while they are read", R"(
class Options(list):
    def __iter__(self):
        for element in list(list.__iter__(self)):
            empty(self)
            yield element
kw = keywords(other=[3.5])
outcome = outcome(lambda: compile_kadl("setUserReg(0, 1);\n", "OSKA", Options(["ME", "PC", "\u00e9"]), 0, **kw))
)",
     "image"},
    {"an iterator's __next__ empties the keywords while the options are read", R"(
class Elements:
    def __init__(self): self.left = ["ME", "\u0101" * 100, "PC"]
    def __iter__(self): return self
    def __next__(self):
        empty()
        if not self.left: raise StopIteration
        return self.left.pop()
kw = keywords(other=[3.5], more=[[4.5]])
outcome = outcome(lambda: compile_kadl("setUserReg(0, 1);\n", "OSKA", Elements(), 0, **kw))
)",
     "image"},
    {"the options' ndim empties them and the keywords", R"(
class Options(list):
    @property
    def ndim(self):
        empty(self)
        return 1
kw = keywords(other=[3.5])
outcome = outcome(lambda: compile_kadl("setUserReg(0, 1);\n", "OSKA", Options(["ME"]), 0, **kw))
)",
     "image"},
    {"an index's __index__ empties the options and the keywords", R"(
class Index:
    def __init__(self, options): self.options = options
    def __index__(self):
        empty(self.options[0])
        return 0
index = Index(["\u0101" * 10, "ME"])
kw = keywords(other=[3.5])
outcome = outcome(lambda: compile_kadl("setUserReg(0, 1);\n", "OSKA", index.options, index, **kw))
)",
     "image"},
    {"an index's __index__ empties the keywords of a call refused for another argument", R"(
class Index:
    def __index__(self):
        empty()
        return 0
kw = keywords(unknown=["\u0101" * 100], index=Index())
outcome = outcome(lambda: compile_kadl("setUserReg(0, 1);\n", None, **kw))
)",
     "TypeError"},
};

void runCases(py::module_& module) {
  for (const Case& c : cases) {
    // A few times each: what the freed memory holds afterwards varies.
    for (int round = 0; round < 3; ++round) {
      py::dict scope;
      scope["compile_kadl"] = module.attr("compile_kadl");
      py::exec(helpers, scope);
      try {
        py::exec(c.code, scope);
      } catch (const py::error_already_set& e) {
        ADD_FAILURE() << c.name << ": " << e.what();
        continue;
      }
      EXPECT_EQ(scope["outcome"].cast<std::string>(), c.outcome) << c.name;
    }
  }
}

py::module_ probeModule() {
  return py::module_::import("types").attr("ModuleType")("probe").cast<py::module_>();
}

TEST(CallerObjectsTest, CodeThatEmptiesWhatTheCallReadsEndsCleanly) {
  py::module_ module = probeModule();
  makeKadlCompiler(module, "compile_kadl", false);
  runCases(module);
}

// The forwarding wrapper binds the same way and, without a host, calls the
// module's own function.
TEST(CallerObjectsTest, TheForwardingWrapperEndsCleanlyToo) {
  py::module_ module = probeModule();
  makeKadlCompiler(module, "compile_kadl", true);
  runCases(module);
}

// A host whose function is bound by the binding layer, with parameters
// that take no keywords: the binding layer refuses the forwarded call, and
// its text writes each keyword with str.format, which runs the key's
// `__str__`, while it holds the keywords' values only through the
// dictionary that `__str__` empties. The wrapper's own pairs keep them.
TEST(CallerObjectsTest, TheHostsBindingLayerQuotesKeywordsWhoseKeyEmptiedThem) {
  const py::module_ sys = py::module_::import("sys");
  const py::dict modules = sys.attr("modules");
  py::module_ vexorPackage = py::module_::import("types").attr("ModuleType")("vexor").cast<py::module_>();
  py::module_ host = py::module_::import("types").attr("ModuleType")("vexor.kadl_compiler").cast<py::module_>();
  host.attr("__version__") = toString(getTessoraVersion());
  host.def("compile_kadl", [](const std::string&, const std::string&) { return 0; });
  vexorPackage.attr("kadl_compiler") = host;
  modules["vexor"] = vexorPackage;
  modules["vexor.kadl_compiler"] = host;

  py::module_ module = probeModule();
  makeKadlCompiler(module, "compile_kadl", true);
  py::dict scope;
  scope["compile_kadl"] = module.attr("compile_kadl");
  std::string outcome;
  try {
    py::exec(helpers, scope);
    py::exec(R"(
class Key(str):
    def __str__(self):
        empty()
        return "key"
results = []
for _ in range(3):
    kw = keywords(other=[3.5]); kw[Key("zz")] = [1.5, 2.5]
    results.append(outcome(lambda: compile_kadl("setUserReg(0, 1);\n", "OSKA", **kw)))
)",
             scope);
    outcome = py::str(scope["results"]).cast<std::string>();
  } catch (const py::error_already_set& e) {
    outcome = e.what();
  }
  PyDict_DelItemString(modules.ptr(), "vexor.kadl_compiler");
  PyDict_DelItemString(modules.ptr(), "vexor");
  EXPECT_EQ(outcome, "['TypeError', 'TypeError', 'TypeError']");
}

}  // namespace
}  // namespace vexor
