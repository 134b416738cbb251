#include "pymodule/CompileArguments.h"

#include "pymodule/BoundedRepr.h"

#include <array>
#include <cstddef>
#include <new>
#include <optional>

namespace py = pybind11;

namespace vexor {
namespace {

constexpr const char* parameters = "(code: str, devtype: str, options: object = '', index: int = 0, **kwargs)";
constexpr std::array<const char*, 4> parameterNames = {"code", "devtype", "options", "index"};

// An argument's form in the TypeError holds at most this many characters,
constexpr std::size_t formLimit = 4096;
// and no more arguments are quoted once the quotes hold this many bytes: a
// call may hand a long text over many times.
constexpr std::size_t invocationLimit = 16 * formLimit;

// What the binding layer appends to a TypeError that names the standard
// library.
constexpr const char* headerNote =
    "\n\n"
    "Did you forget to `#include <pybind11/stl.h>`? Or <pybind11/complex.h>,\n"
    "<pybind11/functional.h>, <pybind11/chrono.h>, etc. Some automatic\n"
    "conversions are optional and require extra headers to be included\n"
    "when compiling your pybind11 module.";

// The arguments bound in the binding layer's steps, or nothing where it
// would refuse the call: no more positional arguments than parameters,
// none named again by keyword, the parameters left taken by keyword (from
// a copy of the keywords, which the caller's keep) or by default, and the
// arguments converted in order, up to the first that does not convert.
std::optional<CompileArguments> tryBind(const py::args& args, const py::kwargs& kwargs) {
  const std::size_t given = args.size();
  if (given > parameterNames.size()) return std::nullopt;
  std::array<py::object, parameterNames.size()> values;
  for (std::size_t i = 0; i < given; ++i) {
    if (py::detail::dict_getitemstring(kwargs.ptr(), parameterNames[i]) != nullptr) return std::nullopt;
    values[i] = args[i];
  }
  py::kwargs settings = kwargs;
  bool copied = false;
  for (std::size_t i = given; i < values.size(); ++i) {
    if (PyObject* named = py::detail::dict_getitemstring(settings.ptr(), parameterNames[i])) {
      values[i] = py::reinterpret_borrow<py::object>(named);
      if (!copied) {
        PyObject* copy = PyDict_Copy(kwargs.ptr());
        if (copy == nullptr) throw py::error_already_set();
        settings = py::reinterpret_steal<py::kwargs>(copy);
        copied = true;
      }
      if (PyDict_DelItemString(settings.ptr(), parameterNames[i]) != 0) throw py::error_already_set();
    }
  }
  if (!values[2]) values[2] = py::str("");
  if (!values[3]) values[3] = py::int_(0);
  if (!values[0] || !values[1]) return std::nullopt;

  py::detail::make_caster<TextArgument> code;
  py::detail::make_caster<TextArgument> devtype;
  py::detail::make_caster<std::uint64_t> index;
  if (!code.load(values[0], true) || !devtype.load(values[1], true) || !index.load(values[3], true)) {
    return std::nullopt;
  }
  return CompileArguments{static_cast<TextArgument&>(code), static_cast<TextArgument&>(devtype),
                          std::move(values[2]), static_cast<std::uint64_t>(index), keywordPairs(settings)};
}

// An argument's repr, cut, or the binding layer's words for a repr that
// raised.
std::string argumentForm(py::handle argument) {
  try {
    return BoundedRepr::reprOf(argument, formLimit);
  } catch (const py::error_already_set&) {
    return "<repr raised Error>";
  }
}

// A keyword as it stands, cut; the bytes of a surrogate it holds become
// U+FFFD, as the text has no UTF-8 form.
std::string keywordForm(py::handle keyword) {
  try {
    return BoundedRepr::strOf(keyword, formLimit);
  } catch (const py::error_already_set&) {
    return "<repr raised Error>";
  }
}

// The binding layer's text: the function, its one signature, and the
// arguments it was called with, the positional ones, then the keywords.
// The forms run the caller's code (a key's `__len__`, a value's), which
// may empty the keywords' dictionary: the pairs hold what is quoted.
std::string incompatibleText(const char* name, const char* returns, const py::args& args,
                             const KeywordPairs& kwargs) {
  std::string text = std::string(name) +
                     "(): incompatible function arguments. The following argument types are supported:\n"
                     "    1. " +
                     CompileArguments::signature(returns) + "\n\nInvoked with: ";
  const std::size_t start = text.size();
  const auto full = [&text, start] { return text.size() - start >= invocationLimit; };
  bool some = false;
  for (py::handle argument : args) {
    if (full()) break;
    if (some) text += ", ";
    some = true;
    text += argumentForm(argument);
  }
  if (!kwargs.empty() && !full()) {
    if (some) text += "; ";
    text += "kwargs: ";
    bool first = true;
    for (const KeywordPair& pair : kwargs) {
      if (full()) break;
      if (!first) text += ", ";
      first = false;
      text += keywordForm(pair.key);
      text += '=';
      text += argumentForm(pair.value);
    }
  }
  if (text.find("std::") != std::string::npos) text += headerNote;
  return text;
}

[[noreturn]] void raiseIncompatible(const char* name, const char* returns, const py::args& args,
                                    const KeywordPairs& kwargs) {
  std::string text;
  try {
    text = incompatibleText(name, returns, args, kwargs);
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    throw py::error_already_set();
  }
  // As the binding layer raises it: from an error still set, if any.
  if (PyErr_Occurred()) {
    py::raise_from(PyExc_TypeError, text.c_str());
  } else {
    PyErr_SetString(PyExc_TypeError, text.c_str());
  }
  throw py::error_already_set();
}

}  // namespace

CompileArguments CompileArguments::bind(const char* name, const char* returns, const py::args& args,
                                        const py::kwargs& kwargs) {
  // Read before the keywords are looked up: a look-up may run a key's
  // `__eq__`.
  const KeywordPairs given = keywordPairs(kwargs);
  std::optional<CompileArguments> bound = tryBind(args, kwargs);
  if (!bound) raiseIncompatible(name, returns, args, given);
  return std::move(*bound);
}

std::string CompileArguments::signature(const char* returns) { return std::string(parameters) + " -> " + returns; }

}  // namespace vexor
